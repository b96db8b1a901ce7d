#!/usr/bin/env bash
# The real window interrupted in the middle of patching a large dump: Ctrl+C
# in its terminal (SIGINT), SIGTERM and SIGHUP remove the temporary copy and
# end the process by the signal. (That an existing destination keeps its
# bytes is bramblet-patch's test: the file layer is the same.)
#   interrupted_window.sh BRAMBLET MAKE_DUMP
set -euo pipefail

program=$(realpath "$1")
make_dump=$(realpath "$2")
source "$(dirname "$0")/../support/private_display.sh"
mkdir -p "$work/dumps"

# Sparse: it takes no room, and its copy is written for real.
"$make_dump" --sparse --offset 204800 --size 2G "$work/dumps/big.bin" >/dev/null

for signal in INT TERM HUP; do
  # Started as from a terminal, with the default action for each signal;
  # "Open With": the dump is the source and the focus is on "Patch!".
  (cd "$work/dumps" && exec env --default-signal=INT,TERM,HUP "$program" big.bin) >"$work/bramblet.log" 2>&1 &
  pid=$!
  started+=("$pid")
  window=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Bramblet$' | head -n 1) ||
    fail "no window: $(cat "$work/bramblet.log")"
  xdotool windowfocus --sync "$window"
  xdotool key Return
  # Until the temporary copy has grown by 16 MiB (polled, not timed).
  grown=
  for _ in $(seq 2000); do
    partial=$(find "$work/dumps" -name '.big.bin.new.bramblet-partial-*' -size +16M | head -n 1)
    [[ -n $partial ]] && { grown=yes; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [[ -n $grown ]] || fail "SIG$signal: no temporary copy grew: $(ls -A "$work/dumps")"
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [[ $status == $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal: exit status $status, not 128 + SIG$signal"
  left=$(ls -A "$work/dumps" | tr '\n' ' ')
  [[ $left == "big.bin " ]] || fail "SIG$signal left: $left"
done
echo "the window interrupted by SIGINT, SIGTERM and SIGHUP left no temporary copy"
