#!/usr/bin/env bash
# Starts the real bramblet as a desktop user meets it: on a private X server
# with a real window manager (openbox), and checks what the window manager,
# docks and task bars see of it and what the keyboard reaches.
#   desktop_session.sh BRAMBLET DESKTOP_ENTRY MAKE_DUMP
set -euo pipefail

program=$(realpath "$1")
desktop_entry=$2
make_dump=$(realpath "$3")
source "$(dirname "$0")/../support/private_display.sh"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$work/openbox.log")"

# Starts bramblet in the folder $work/dumps with the given environment and
# the arguments in $arguments; sets $pid and $window.
arguments=()
start() {
  (cd "$work/dumps" && exec env "$@" "$program" "${arguments[@]}") >"$work/bramblet.log" 2>&1 &
  pid=$!
  started+=("$pid")
  window=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Bramblet$' | head -n 1) ||
    fail "no window: $(cat "$work/bramblet.log")"
  xdotool windowactivate --sync "$window" >/dev/null
}

# The id of the visible window of bramblet named exactly $1, waiting for it; empty when none appears.
window_named() {
  local candidate
  for _ in $(seq 50); do
    for candidate in $(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
      [[ $(xprop -id "$candidate" WM_NAME) == "WM_NAME(STRING) = \"$1\"" ]] && { echo "$candidate"; return; }
    done
    sleep 0.1
  done
}

# "left right top bottom" of the window manager's frame around a window, once it is framed.
frame_extents() {
  for _ in $(seq 50); do
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= \(.*\)/\1/p' | tr -d , | grep . && return
    sleep 0.1
  done
}

# "min max" size hints of a window ("none none" for a window without them).
size_limits() {
  local hints
  hints=$(xprop -id "$1" WM_NORMAL_HINTS)
  echo "$(sed -n 's/.*minimum size: //p' <<<"$hints" || true) / $(sed -n 's/.*maximum size: //p' <<<"$hints" || true)"
}

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

mkdir -p "$work/dumps" "$work/bin"
# The desktop's opener of addresses, recording what it is asked to open.
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

start
# The launcher and the window meet by the window's class.
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
window_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[[ -n $entry_class && $entry_class == "$window_class" ]] ||
  fail "the desktop entry's StartupWMClass '$entry_class' is not the window's class '$window_class'"

# A sizing frame and no maximise button: the Motif hints allow resizing
# (function 0x2) but neither maximising (function 0x10) nor its button (decoration 0x40).
read -r _ _ flags functions decorations _ < <(xprop -id "$window" _MOTIF_WM_HINTS | tr -d ,)
((flags & 3)) || fail "no Motif hints on the main window"
((functions & 0x2)) || fail "the main window cannot be resized (functions $functions)"
((!(functions & 0x10))) || fail "the main window offers to maximise (functions $functions)"
((!(decorations & 0x40))) || fail "the main window asks for a maximise button (decorations $decorations)"
[[ $(size_limits "$window") != *" / "?* ]] || fail "the main window has a maximum size: $(size_limits "$window")"

# Openbox, as some other window managers, still draws a maximise button and
# offers full screen to every window it can resize, whatever the hints say.
# Asked for either (as that button or a key binding asks), the dialog keeps
# its size. A second request behind it, for a harmless state, tells when the
# window manager has handled the first.
opening_size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
for request in "_NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ:_NET_WM_STATE_ABOVE" \
  "_NET_WM_STATE_FULLSCREEN:_NET_WM_STATE_BELOW"; do
  IFS=: read -r states marker <<<"$request"
  # shellcheck disable=SC2086 # two states, or one
  python3 "$(dirname "$0")/request_window_state.py" "$window" $states
  python3 "$(dirname "$0")/request_window_state.py" "$window" "$marker"
  for _ in $(seq 50); do [[ $(xprop -id "$window" _NET_WM_STATE) == *"$marker"* ]] && break; sleep 0.1; done
  [[ $(xprop -id "$window" _NET_WM_STATE) == *"$marker"* ]] || fail "the window manager did not take $marker"
  for _ in $(seq 50); do
    state=$(xprop -id "$window" _NET_WM_STATE)
    size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    [[ $state != *MAXIMIZED* && $state != *FULLSCREEN* && $size == "$opening_size" ]] && break
    sleep 0.1
  done
  [[ $state != *MAXIMIZED* && $state != *FULLSCREEN* && $size == "$opening_size" ]] ||
    fail "asked for $states, the main window became $size ($state), not $opening_size"
done

# The link opens the article on a click completed over it; a press on it that
# is released elsewhere opens nothing. (100, 70) lies on the address.
xdotool mousemove --window "$window" 100 70 mousedown 1 mousemove --window "$window" 100 300 mouseup 1
sleep 1
[[ ! -e $work/opened ]] || fail "a press on the link released elsewhere opened $(cat "$work/opened")"
xdotool mousemove --window "$window" 100 70 click 1
# The opener's file appears before its line is written: wait for the line.
article='^http://.*/2010/02/tear-down-and-hacking-around-gumpack-camera/$'
for _ in $(seq 50); do grep -q "$article" "$work/opened" 2>/dev/null && break; sleep 0.1; done
grep -q "$article" "$work/opened" 2>/dev/null ||
  fail "a click on the link did not open the article: $(cat "$work/opened" 2>/dev/null)"

# Shift+F10 and the Menu key open the window's own menu (Alt+Space is the
# window manager's), with the focus in a field; its About entry opens the box,
# which has a fixed size.
xdotool key --delay 100 Tab Tab
for keys in shift+F10 Menu; do
  xdotool windowactivate --sync "$window" key "$keys"
  sleep 0.5
  xdotool key a
  about=$(window_named "About Bramblet")
  [[ -n $about ]] || fail "$keys did not open the window menu with its About entry"
  limits=$(size_limits "$about")
  [[ $limits =~ ^([0-9]+\ by\ [0-9]+)\ /\ ([0-9]+\ by\ [0-9]+)$ && ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] ||
    fail "the About box can be resized: $limits"
  xdotool windowactivate --sync "$about" key Escape
  for _ in $(seq 50); do
    xdotool search --all --onlyvisible --pid "$pid" --name '^About Bramblet$' >/dev/null 2>&1 || break
    sleep 0.1
  done
  ! xdotool search --all --onlyvisible --pid "$pid" --name '^About Bramblet$' >/dev/null 2>&1 ||
    fail "Escape did not close the About box opened by $keys"
done

# The frame can grow the dialog but never shrink it below its opening size,
# the template's: the window manager is told the smallest size and keeps to it.
window_size() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p'
}
read -r width height < <(window_size "$window")
[[ $(size_limits "$window") == "$width by $height / " ]] ||
  fail "the smallest size of the main window is not its opening size ${width}x$height: $(size_limits "$window")"
xdotool windowsize "$window" $((width / 2)) $((height / 2))
sleep 1
[[ $(window_size "$window") == "$width $height" ]] ||
  fail "the main window shrank below its opening size ${width}x$height: $(window_size "$window")"
xdotool windowsize "$window" $((width + 100)) $((height + 80))
for _ in $(seq 50); do [[ $(window_size "$window") == "$((width + 100)) $((height + 80))" ]] && break; sleep 0.1; done
[[ $(window_size "$window") == "$((width + 100)) $((height + 80))" ]] ||
  fail "the main window did not grow to $((width + 100))x$((height + 80)): $(window_size "$window")"
stop

# The overwrite question is a message box of a fixed size. (Two empty files
# made at one instant could pass for one file under two names, which is
# refused before any question.)
touch "$work/dumps/camera.bin"
echo old >"$work/dumps/camera.bin.new"
start
xdotool key --delay 100 Tab Tab
xdotool type --delay 20 camera.bin
xdotool key Return
question=$(window_named "$(basename "$program")")
[[ -n $question ]] || fail "no overwrite question"
limits=$(size_limits "$question")
[[ $limits =~ ^([0-9]+\ by\ [0-9]+)\ /\ ([0-9]+\ by\ [0-9]+)$ && ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] ||
  fail "the message box can be resized: $limits"
stop

# Names typed key by key, as a new user types them; Return runs the patch.
# A patched copy appears only where the destination field pointed.
"$make_dump" --force --offset 300000 --size 1M "$work/dumps/camera.bin"
mkdir -p "$work/dumps/sub" "$work/ro"
cp "$work/dumps/camera.bin" "$work/dumps/sub/camera.bin"
cp "$work/dumps/camera.bin" "$work/ro/camera.bin"
rm -f "$work/dumps/camera.bin.new"
patched_into() {  # typed keys..., then the file expected; waits for it
  local expected=${!#}
  start
  (($# == 1)) || xdotool key --delay 100 "${@:1:$#-1}"
  xdotool key Return
  for _ in $(seq 50); do [[ -s $expected ]] && break; sleep 0.1; done
  [[ -s $expected ]] || fail "typing ${*:1:$#-1} and Return wrote no $expected: $(ls -A "$work/dumps" "$work")"
  cmp -s <(head -c 300000 "$expected") <(head -c 300000 "$work/dumps/camera.bin") || fail "$expected is no copy of the dump"
  stop
}
type_keys() {  # the keys xdotool presses for text
  local text=$1 i
  for ((i = 0; i < ${#text}; i++)); do
    case ${text:i:1} in
      /) echo slash ;; .) echo period ;; -) echo minus ;; _) echo underscore ;; *) echo "${text:i:1}" ;;
    esac
  done
}
# An absolute path: the default is that of the whole path, not "/.new".
mapfile -t keys < <(type_keys "$work/dumps/sub/camera.bin")
patched_into Tab Tab "${keys[@]}" "$work/dumps/sub/camera.bin.new"
[[ ! -e /.new ]] || fail "typing an absolute path wrote /.new"
# A relative path through "..": not the hidden file "..new".
mapfile -t keys < <(type_keys "../ro/camera.bin")
patched_into Tab Tab "${keys[@]}" "$work/ro/camera.bin.new"
[[ ! -e $work/dumps/..new ]] || fail "typing ../ro/camera.bin wrote ..new"
# The destination typed before the source loses no key.
mapfile -t keys < <(type_keys "out.bin")
mapfile -t source_keys < <(type_keys "camera.bin")
patched_into Tab Tab Tab Tab "${keys[@]}" shift+Tab shift+Tab "${source_keys[@]}" "$work/dumps/out.bin"
[[ ! -e $work/dumps/camera.bin.new ]] || fail "the typed destination was replaced by the default"
# "Open With": the dump on the command line is the source; the focus is on "Patch!".
arguments=(camera.bin)
patched_into "$work/dumps/camera.bin.new"
arguments=()
rm -f "$work/dumps/camera.bin.new"

# At 144 dpi on a 1280x800 screen the dialog, frame included, stays inside the work area.
start QT_FONT_DPI=144
read -r left right top bottom < <(frame_extents "$window")
geometry=$(xwininfo -id "$window")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
width=$(sed -n 's/.*Width: *//p' <<<"$geometry")
height=$(sed -n 's/.*Height: *//p' <<<"$geometry")
read -r area_x area_y area_width area_height _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //' | tr -d ,)
frame="$((x - left)),$((y - top)) to $((x + width + right)),$((y + height + bottom))"
((x - left >= area_x && y - top >= area_y && x + width + right <= area_x + area_width &&
  y + height + bottom <= area_y + area_height)) ||
  fail "at 144 dpi the dialog's frame ($frame) leaves the work area (${area_width}x$area_height)"
((height > 700)) || fail "the dialog did not scale with the screen's DPI: ${width}x$height"
stop

echo "bramblet under openbox: window class $window_class; a sizing frame without maximise;" \
  "kept at its size when maximised or put full screen; the link opens on a completed click; the window menu on Shift+F10 and the Menu key; fixed-size About box and message box;" \
  "no smaller than its opening size; a dump on the command line patched with Return; inside the screen at 144 dpi"
