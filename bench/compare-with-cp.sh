#!/usr/bin/env bash
# Compares bramblet-patch with cp of the same file, and with cp followed by
# sync of the copy (bramblet-patch flushes its copy to the device before it
# gives it its name): dumps of 2 MiB, 16 MiB,
# 256 MiB and 1 GiB, in both modes, with the font near the start (at 64 KiB)
# and near the end (512 KiB before it). For each, RUNS pairs of runs, cp and
# bramblet-patch in turn, each with a fresh destination and after a sync, the
# source in the page cache. Prints a Markdown table: the median wall time of
# each, the median of the ratios of the pairs, and the peak resident memory
# (from /usr/bin/time). Checks that every patch run ends with
# "Data successfully patched!" and removes every file it made.
# Usage: bench/compare-with-cp.sh [BUILD_DIR]
# BENCH_DIR picks the folder for the dumps (default: a new folder in /tmp);
# BENCH_RUNS the number of pairs (default 7); BENCH_SIZES the sizes (default
# "2M 16M 256M 1G").
set -euo pipefail

build=$(realpath "${1:-build}")
patch=$build/cli/bramblet-patch
make_dump=$build/tools/bramblet-make-dump
runs=${BENCH_RUNS:-7}
for program in "$patch" "$make_dump" /usr/bin/time; do
  [[ -x $program ]] || { echo "missing $program (build first, install 'time')" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_DIR:-/tmp}/bramblet-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command once after sync, so that no run pays for the writeback of
# another; prints "<microseconds> <peak RSS in KiB>".
measure() {
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss.txt" "$@" >"$work/out.txt"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss.txt")"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
max() { sort -n | tail -1; }

echo "| dump | mode | font | cp (median s) | cp + sync (median s) | bramblet-patch (median s) | patch / (cp + sync) | patch / cp | cp peak RSS | bramblet-patch peak RSS |"
echo "| ---: | --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
for size in ${BENCH_SIZES:-2M 16M 256M 1G}; do
  bytes=$(numfmt --from=iec "$size")
  for mode in single multiple; do
    for font in start end; do
      source=$work/sample.bin
      offset=$((64 * 1024))
      if [[ $font == end ]]; then offset=$((bytes - 512 * 1024)); fi
      options=()
      if [[ $mode == multiple ]]; then options=(-m); fi
      "$make_dump" --force "${options[@]}" --size "$size" --offset "$offset" "$source"
      cat "$source" >/dev/null
      : >"$work/pairs.txt"
      for ((run = 0; run < runs; run++)); do
        copy=$(measure cp "$source" "$work/copy.bin")
        rm -f "$work/copy.bin"
        synced=$(measure sh -c 'cp "$1" "$2" && sync "$2"' sh "$source" "$work/copy.bin")
        rm -f "$work/copy.bin"
        patched=$(measure "$patch" "${options[@]}" "$source" "$work/patched.bin")
        grep -qx 'Data successfully patched!' "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
        rm -f "$work/patched.bin"
        echo "$copy $patched $synced" >>"$work/pairs.txt"
      done
      rm -f "$source"
      awk -v size="${size}iB" -v mode="$mode" -v font="near the $font" \
          -v c="$(cut -d' ' -f1 "$work/pairs.txt" | median)" -v p="$(cut -d' ' -f3 "$work/pairs.txt" | median)" \
          -v r="$(awk '{print $3 / $1}' "$work/pairs.txt" | median)" \
          -v s="$(cut -d' ' -f5 "$work/pairs.txt" | median)" -v rs="$(awk '{print $3 / $5}' "$work/pairs.txt" | median)" \
          -v cr="$(cut -d' ' -f2 "$work/pairs.txt" | max)" -v pr="$(cut -d' ' -f4 "$work/pairs.txt" | max)" \
        'BEGIN { printf "| %s | %s | %s | %.3f | %.3f | %.3f | %.2f× | %.2f× | %d KiB | %d KiB |\n", size, mode, font, c / 1e6, s / 1e6, p / 1e6, rs, r, cr, pr }'
    done
  done
done
