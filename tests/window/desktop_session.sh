#!/usr/bin/env bash
# Starts the real bramblet as a desktop user meets it: on a private X server
# with a real window manager (openbox), and checks what the window manager,
# docks and task bars see of it.
#   desktop_session.sh BRAMBLET DESKTOP_ENTRY
set -euo pipefail

program=$1
desktop_entry=$2
work=$(mktemp -d)
started=()  # process ids, stopped in reverse order
cleanup() {
  local index
  for ((index = ${#started[@]} - 1; index >= 0; index--)); do
    kill "${started[index]}" 2>/dev/null || true
    wait "${started[index]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A private display: Xvfb picks a free number and writes it to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
read -r -t 20 display <"$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$display
unset QT_QPA_PLATFORM
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$work/openbox.log")"

"$program" >"$work/bramblet.log" 2>&1 &
bramblet=$!
started+=("$bramblet")
window=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$bramblet" --name '^Bramblet$' | head -n 1) ||
  fail "no window: $(cat "$work/bramblet.log")"

# The launcher and the window meet by the window's class.
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
window_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[[ -n $entry_class && $entry_class == "$window_class" ]] ||
  fail "the desktop entry's StartupWMClass '$entry_class' is not the window's class '$window_class'"

echo "bramblet under openbox: window class $window_class"
