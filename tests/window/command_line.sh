#!/usr/bin/env bash
# The real bramblet as a Linux program on its command line, without any
# display: --help and --version answer and exit, an unknown option is a usage
# error, and where no display can be reached the window says so in one line
# and ends with its own status instead of Qt's abort.
#   command_line.sh BRAMBLET VERSION
set -euo pipefail

program=$(realpath "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

no_display="bramblet: there is no display to open the window on; bramblet-patch patches a dump without one"
usage_error="bramblet: unknown option '-x' (put -- before a dump whose name begins with -)
Try 'bramblet --help' for more information."

# case NAME STATUS STDOUT STDERR [VAR=value...] -- ARGUMENTS...: runs bramblet
# with no display variables, Qt's platform unset and a fresh HOME, plus the
# given environment. STDOUT "usage" stands for the help, which must start
# with the usage line and name the statuses.
case_() {
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  local environment=()
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  local actual=0
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work" \
    "${environment[@]}" timeout 20 "$program" "$@") >"$work/out" 2>"$work/err" </dev/null || actual=$?
  local problems=()
  [[ $actual == "$status" ]] || problems+=("status $actual, not $status")
  if [[ $out == usage ]]; then
    [[ $(head -n 1 "$work/out") == "Usage: bramblet [DUMP]" ]] || problems+=("the help does not start with the usage line")
    for status_word in "64 for an unknown option" "69 when there is no display" bramblet-patch; do
      grep -q "$status_word" "$work/out" || problems+=("the help does not say '$status_word'")
    done
  else
    [[ $(cat "$work/out") == "$out" ]] || problems+=("standard output: $(cat "$work/out")")
  fi
  [[ $(cat "$work/err") == "$err" ]] || problems+=("standard error: $(cat "$work/err")")
  if ((${#problems[@]})); then
    echo "FAIL $name: $(printf '%s; ' "${problems[@]}")" >&2
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

case_ help 0 usage "" -- --help
case_ "help after a dump" 0 usage "" -- camera.bin --help
case_ version 0 "bramblet $version" "" -- --version
case_ "unknown option" 64 "" "$usage_error" -- -x
case_ "no display variable" 69 "" "$no_display" --
case_ "no display variable, with a dump" 69 "" "$no_display" -- camera.bin
case_ "a display that is not there" 69 "" "$no_display" DISPLAY=:65000 --
case_ "a Wayland display that is not there" 69 "" "$no_display" WAYLAND_DISPLAY=nowhere-0 QT_QPA_PLATFORM=wayland --
case_ "no such platform plugin" 69 "" "$no_display" QT_QPA_PLATFORM=nosuch --
case_ "a dump named like an option, after --" 69 "" "$no_display" -- -- --version

# The help cannot be written: a status of its own, and why.
actual=0
env -u DISPLAY "$program" --version >/dev/full 2>"$work/err" || actual=$?
if [[ $actual != 74 || $(cat "$work/err") != "bramblet: standard output: write failed: No space left on device" ]]; then
  echo "FAIL version into a full device: status $actual, $(cat "$work/err")" >&2
  failures=$((failures + 1))
fi

# The offscreen platform, which the window tests use, still opens the window:
# it runs until it is stopped.
actual=0
env -u DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work" XDG_RUNTIME_DIR="$work" timeout 3 "$program" >"$work/out" 2>&1 || actual=$?
if [[ $actual != 124 ]]; then
  echo "FAIL offscreen: ended with status $actual before it was stopped: $(cat "$work/out")" >&2
  failures=$((failures + 1))
fi

((failures == 0)) || exit 1
echo "bramblet answers --help and --version, refuses unknown options and says when there is no display"
