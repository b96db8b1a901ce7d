#!/usr/bin/env bash
# Runs a Windows program under a Wine loader, as ctest and test discovery do
# (the Windows builds' CMAKE_CROSSCOMPILING_EMULATOR). When it ends with a
# failure, a last line on standard error says how Wine ended: its exit status
# or the signal, and after how long; so a test that Wine could not even start
# says so instead of failing with no output.
#
#   tools/wine-run.sh LOADER PROGRAM [ARGUMENT...]
set -uo pipefail
start=$EPOCHREALTIME
"$@"
status=$?
if ((status != 0)); then
  elapsed=$(awk -v start="$start" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.2f", end - start }')
  how="exit status $status"
  if ((status > 128)); then
    how="signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))"
  fi
  echo "$(basename "$1") ran ${2##*[/\\]} and ended with $how after $elapsed s" >&2
fi
exit "$status"
