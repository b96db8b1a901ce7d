#!/usr/bin/env bash
# A patch run over a sparse 5 GiB dump whose signature lies past 4 GiB: the
# run must report the true 64-bit offset, give the verdict, and write a copy
# that equals the source except for the blanked font records.
# Usage: bench/large_sparse.sh [BUILD_DIR]
# BENCH_DIR picks the folder (default: a new folder in /tmp). It needs about
# 5 GiB of free space: the source is sparse, the copy is not.
set -euo pipefail

build=$(realpath "${1:-build}")
patch=$build/cli/bramblet-patch
make_dump=$build/tools/bramblet-make-dump
work=$(mktemp -d "${BENCH_DIR:-/tmp}/bramblet-large-XXXXXX")
trap 'rm -rf "$work"' EXIT

offset=$((0x100001388))   # 4 GiB + 5,000
region=15632              # single-font records replaced: 977 x 16 bytes
size=$((5 << 30))

"$make_dump" --sparse --offset "$offset" --size 5G "$work/big.bin"
echo "source: $(stat -c %s "$work/big.bin") bytes, $(du -k "$work/big.bin" | cut -f1) KiB on disk"

start=$(date +%s%N)
/usr/bin/time -f "%M" -o "$work/rss.txt" "$patch" "$work/big.bin" "$work/big.bin.new" | tee "$work/out.txt"
seconds=$(awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN { printf "%.1f", ns / 1e9 }')
echo "patch run: $seconds s, peak resident memory $(cat "$work/rss.txt") KiB"

fail() { echo "FAILED: $*" >&2; exit 1; }
grep -qx "Found pattern at offset 0x100001388" "$work/out.txt" || fail "wrong offset"
[[ $(tail -1 "$work/out.txt") == "Data successfully patched!" ]] || fail "no success verdict"
[[ $(stat -c %s "$work/big.bin.new") == "$size" ]] || fail "the copy is not 5 GiB long"

# Before and behind the font the copy equals the source; in it, every record is the blank one.
cmp -n "$offset" "$work/big.bin" "$work/big.bin.new" || fail "the bytes before the font differ"
cmp -i $((offset + region)) "$work/big.bin" "$work/big.bin.new" || fail "the bytes behind the font differ"
blank=$(printf '00000000808080808080808000000000%.0s' $(seq 977))
actual=$(dd if="$work/big.bin.new" bs=16 skip="$offset" count=977 status=none iflag=skip_bytes | od -An -v -tx1 | tr -d ' \n')
[[ $actual == "$blank" ]] || fail "the font records are not blank"
echo "copy checked: equal to the source outside the 15,632 font bytes, blank records inside"
