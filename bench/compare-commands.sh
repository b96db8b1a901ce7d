#!/usr/bin/env bash
# Times two commands side by side, the old and the new: RUNS pairs (default
# 7, BENCH_RUNS), the two in turn, each after a sync, and prints the median
# wall time of each and the median of the ratios new / old of the pairs. The
# machine is noisy: a ratio of paired runs says more than two separate
# medians. Each command is a line of shell, run by bash; a command that fails
# stops the comparison.
# Usage: bench/compare-commands.sh 'OLD COMMAND' 'NEW COMMAND'
# e.g.   bench/compare-commands.sh 'build-main/cli/bramblet-patch -c dump.bin' 'build/cli/bramblet-patch -c dump.bin'
set -euo pipefail
(($# == 2)) || { sed -n '8,9s/^# //p' "$0" >&2; exit 64; }
runs=${BENCH_RUNS:-7}

# Runs a command once after sync; prints its wall time in microseconds.
measure() {
  sync
  local start
  start=$(date +%s%N)
  bash -c "$1" >/dev/null || { echo "failed: $1" >&2; return 1; }
  echo $((($(date +%s%N) - start) / 1000))
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

pairs=
for ((run = 0; run < runs; run++)); do
  old=$(measure "$1")
  new=$(measure "$2")
  pairs+="$old $new"$'\n'
done
pairs=${pairs%$'\n'}
awk -v old="$(cut -d' ' -f1 <<<"$pairs" | median)" -v new="$(cut -d' ' -f2 <<<"$pairs" | median)" \
  -v ratio="$(awk '{print $2 / $1}' <<<"$pairs" | median)" -v runs="$runs" \
  'BEGIN { printf "old %.3f s, new %.3f s (medians of %d pairs); new / old: %.2f× (median of the pairs)\n", old / 1e6, new / 1e6, runs, ratio }'
