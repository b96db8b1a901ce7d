#!/usr/bin/env bash
# Starts the real bramblet on a private X server, as a user would, and checks
# that every way of closing its dialog ends the process, that two copies run
# side by side, that more than one dump on the command line changes nothing and that no
# settings file appears, not even after browsing for a file.
set -euo pipefail

program=$1
work=$(mktemp -d)
server_pid=
cleanup() {
  pkill -P $$ -x bramblet 2>/dev/null || true
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display and writes its number once it takes clients;
# -noreset keeps it from refusing a copy that starts as the one before ends.
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server_pid=$!
read -r -t 20 display <"$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$display
unset QT_QPA_PLATFORM
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# Starts a copy; prints "pid window".
start() {
  "$program" "$@" >"$work/out.log" 2>&1 &
  local pid=$! window
  window=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Bramblet$' | head -n 1) ||
    fail "no window for: $program $*"
  echo "$pid $window"
}

press() {  # window, keys...
  local window=$1; shift
  xdotool windowfocus --sync "$window"
  xdotool key --delay 100 "$@"
}

expect_exit() {  # pid, what
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  fail "$2 did not end the process"
}

read -r pid window < <(start)
press "$window" Escape
expect_exit "$pid" "Escape"

# The focus starts on "Exit": Space presses it.
read -r pid window < <(start extra words)
press "$window" space
expect_exit "$pid" "Exit (started with arguments)"

# The window menu: Alt+Space, then its Close entry.
read -r pid window < <(start)
press "$window" alt+space
sleep 0.5
xdotool key c
expect_exit "$pid" "the window menu's Close"

# The window menu's About entry opens the box; the dialog stays until Escape.
read -r pid window < <(start)
press "$window" alt+space
sleep 0.5
xdotool key a
about=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^About Bramblet$' | head -n 1) ||
  fail "the window menu did not open the About box"
sleep 0.5
press "$about" Escape
for _ in $(seq 50); do xdotool search --all --onlyvisible --pid "$pid" --name '^About Bramblet$' >/dev/null || break; sleep 0.1; done
xdotool search --all --onlyvisible --pid "$pid" --name '^About Bramblet$' >/dev/null && fail "Escape did not close the About box"
kill -0 "$pid" 2>/dev/null || fail "closing the About box ended the application"
press "$window" Escape
expect_exit "$pid" "Escape after the About box"

# Browsing for a file and cancelling leaves no settings behind (checked at the end).
read -r pid window < <(start)
# The focus starts on "Exit"; the next Tab stop is the source's browse button.
press "$window" Tab space
chooser=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Source File$' | head -n 1) ||
  fail "the source's browse button did not open the file chooser"
sleep 0.5
press "$chooser" Escape
sleep 0.5
press "$window" Escape
expect_exit "$pid" "Escape after browsing"

# Two copies side by side.
read -r first first_window < <(start)
read -r second second_window < <(start)
[[ $first_window != "$second_window" ]] || fail "two copies share a window"
press "$first_window" Escape
expect_exit "$first" "Escape in the first copy"
kill -0 "$second" 2>/dev/null || fail "closing one copy ended the other"
press "$second_window" Escape
expect_exit "$second" "Escape in the second copy"

settings=$(find "$XDG_CONFIG_HOME" -type f 2>/dev/null || true)
[[ -z $settings ]] || fail "settings were written: $settings"
echo "bramblet started and closed by every route"
