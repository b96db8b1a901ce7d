#!/usr/bin/env bash
# Compares the whole job of bramblet-chip (probe, two reads, backup, patch,
# write, read back) with flashrom's own three reads and one write of the same
# chip, on flashrom's dummy programmer emulating a W25Q128FV (16 MiB, 4 KiB
# sectors) and a 2 MiB chip of one erase block. Each pair starts from the
# same original chip image, and the write writes the same patched dump, so
# that both sides erase and program the same sectors. Prints a Markdown
# table: the median wall time of each, the median of the ratios of the pairs
# and the peak resident memory of bramblet-chip itself and of the largest
# flashrom run (from /usr/bin/time). Checks that every job ends with the chip
# equal to bramblet-patch's output and removes every file it made.
# Usage: bench/chip-vs-flashrom.sh [BUILD_DIR]
# BENCH_RUNS the number of pairs (default 7); BENCH_DIR the folder for the
# chip images (default: a new folder in /tmp).
set -euo pipefail

build=$(realpath "${1:-build}")
chip=$build/chip/bramblet-chip
patch=$build/cli/bramblet-patch
make_dump=$build/tools/bramblet-make-dump
runs=${BENCH_RUNS:-7}
flashrom=$(command -v flashrom || echo /usr/sbin/flashrom)
for program in "$chip" "$patch" "$make_dump" "$flashrom" /usr/bin/time; do
  [[ -x $program ]] || { echo "missing $program (build first; install 'flashrom' and 'time')" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_DIR:-/tmp}/bramblet-chip-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command once; prints "<microseconds> <peak RSS in KiB of the
# largest process it waited for>".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss.txt" "$@" >"$work/out.txt" 2>&1
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss.txt")"
}

# A flashrom that copies the chip image ($CHIP) and says what chip it found.
cat >"$work/stand-in" <<'STAND_IN'
#!/bin/sh
echo "Found Bench flash chip \"STAND-IN\" ($(( $(stat -c %s "$CHIP") / 1024 )) kB, SPI) on dummy."
case ${3:-} in
  -r) exec cp "$CHIP" "$4" ;;
  -w) exec cp "$4" "$CHIP" ;;
esac
STAND_IN
chmod +x "$work/stand-in"
export CHIP

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
max() { sort -n | tail -1; }

echo "| chip | bramblet-chip patch (median s) | flashrom 3 reads + 1 write (median s) | job / flashrom (median of pairs) | bramblet-chip peak RSS | flashrom peak RSS |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
for emulated in "W25Q128FV:16M:emulate=W25Q128FV" "2 MiB, one block:2M:emulate=VARIABLE_SIZE,size=2097152"; do
  IFS=: read -r name size emulation <<<"$emulated"
  original=$work/original.bin
  image=$work/chip.bin
  programmer="dummy:$emulation,image=$image"
  CHIP=$image
  "$make_dump" --force --size "$size" --offset $(( $(numfmt --from=iec "$size") / 2 )) "$original"
  "$patch" --yes "$original" "$work/patched.bin" >/dev/null
  : >"$work/pairs.txt"
  for ((run = 0; run < runs; run++)); do
    cp "$original" "$image"
    mkdir "$work/backups"
    job=$(measure "$chip" patch --programmer "$programmer" --flashrom "$flashrom" --backup-folder "$work/backups")
    cmp -s "$image" "$work/patched.bin" || { cat "$work/out.txt" >&2; exit 1; }
    rm -rf "$work/backups"
    # bramblet-chip's own peak: /usr/bin/time reports the largest of the
    # processes waited for, flashrom included, so the job runs once more with
    # a stand-in that copies files and is smaller than bramblet-chip.
    cp "$original" "$image"
    mkdir "$work/backups"
    own=$(measure "$chip" patch --programmer "$programmer" --flashrom "$work/stand-in" --backup-folder "$work/backups")
    cmp -s "$image" "$work/patched.bin" || { cat "$work/out.txt" >&2; exit 1; }
    rm -rf "$work/backups"
    cp "$original" "$image"
    direct=$(measure sh -c 'for r in 1 2 3; do "$1" -p "$2" -r "$3/read-$r.bin" || exit; done; "$1" -p "$2" -w "$4"' \
      sh "$flashrom" "$programmer" "$work" "$work/patched.bin")
    cmp -s "$image" "$work/patched.bin" || { cat "$work/out.txt" >&2; exit 1; }
    rm -f "$work"/read-*.bin
    echo "$job $direct ${own#* }" >>"$work/pairs.txt"
  done
  rm -f "$original" "$image" "$work/patched.bin"
  awk -v name="$name" \
      -v j="$(cut -d' ' -f1 "$work/pairs.txt" | median)" -v f="$(cut -d' ' -f3 "$work/pairs.txt" | median)" \
      -v r="$(awk '{print $1 / $3}' "$work/pairs.txt" | median)" \
      -v jr="$(cut -d' ' -f5 "$work/pairs.txt" | max)" -v fr="$(cut -d' ' -f4 "$work/pairs.txt" | max)" \
    'BEGIN { printf "| %s | %.2f | %.2f | %.2f× | %d KiB | %d KiB |\n", name, j / 1e6, f / 1e6, r, jr, fr }'
done
