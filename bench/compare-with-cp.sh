#!/usr/bin/env bash
# Compares bramblet-patch with cp of the same file on generated dumps of
# 2 MiB, 16 MiB and 1 GiB (signature near the end): median wall time of
# alternating runs, and peak resident memory from /usr/bin/time -v. As a floor,
# dd does the same system calls as the patch run: reads of 2,048 bytes through
# the source (the search pass), then a copy in reads and writes of 4,096.
# Prints a Markdown table. Usage: bench/compare-with-cp.sh [BUILD_DIR]
# BENCH_DIR picks the folder for the dumps (default: a new folder in /tmp);
# BENCH_RUNS the number of runs of each command per size (default 5).
set -euo pipefail

build=$(realpath "${1:-build}")
patch=$build/cli/bramblet-patch
make_dump=$build/tools/bramblet-make-dump
runs=${BENCH_RUNS:-5}
for program in "$patch" "$make_dump" /usr/bin/time; do
  [[ -x $program ]] || { echo "missing $program (build first, install 'time')" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_DIR:-/tmp}/bramblet-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command once after sync, so that neither side pays for the other's
# writeback; prints "<seconds> <peak RSS in KiB>".
measure() {
  sync
  local start end rss
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt"
  end=$(date +%s%N)
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  echo "$(( (end - start) / 1000 )) $rss"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
max() { sort -n | tail -1; }

same_calls_as_patch() {
  dd if="$1" of=/dev/null bs=2048 status=none
  dd if="$1" of="$2" bs=4096 status=none
}
export -f same_calls_as_patch

echo "| dump | cp (median s) | bramblet-patch (median s) | patch / cp | dd, same calls (median s) | patch / dd | cp peak RSS | bramblet-patch peak RSS |"
echo "| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
for size in 2M 16M 1G; do
  source=$work/dump-$size.bin
  bytes=$(numfmt --from=iec "$size")
  "$make_dump" --size "$size" --offset $((bytes - 64 * 1024)) "$source"
  : >"$work/cp.txt"
  : >"$work/patch.txt"
  : >"$work/dd.txt"
  for ((run = 0; run < runs; run++)); do
    measure cp "$source" "$work/copy.bin" >>"$work/cp.txt"
    rm -f "$work/copy.bin"
    measure "$patch" "$source" "$work/patched.bin" >>"$work/patch.txt"
    grep -qx 'Data successfully patched!' "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
    rm -f "$work/patched.bin"
    measure bash -c 'same_calls_as_patch "$0" "$1"' "$source" "$work/dd.bin" >>"$work/dd.txt"
    rm -f "$work/dd.bin"
  done
  rm -f "$source"
  cp_us=$(cut -d' ' -f1 "$work/cp.txt" | median)
  patch_us=$(cut -d' ' -f1 "$work/patch.txt" | median)
  dd_us=$(cut -d' ' -f1 "$work/dd.txt" | median)
  cp_rss=$(cut -d' ' -f2 "$work/cp.txt" | max)
  patch_rss=$(cut -d' ' -f2 "$work/patch.txt" | max)
  awk -v size="${size}iB" -v c="$cp_us" -v p="$patch_us" -v d="$dd_us" -v cr="$cp_rss" -v pr="$patch_rss" \
    'BEGIN { printf "| %s | %.3f | %.3f | %.2f× | %.3f | %.2f× | %d KiB | %d KiB |\n",
             size, c / 1e6, p / 1e6, p / c, d / 1e6, p / d, cr, pr }'
done
