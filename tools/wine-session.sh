#!/usr/bin/env bash
# Runs a command inside a private Wine session: its own prefix (kept in
# PREFIX_DIR, made on first use), its own Xvfb on a display it picks itself,
# and Wine's background programs started before the command, so that they
# never hold the command's output pipes open. Everything started here is
# stopped by process id afterwards. ARCH picks Wine's loader and server by
# name: win32 the 32-bit ones, win64 the 64-bit ones, which need no 32-bit
# program on the machine (tools/wine-can-run.sh tells which ones run here).
#
#   tools/wine-session.sh win32|win64 PREFIX_DIR COMMAND [ARGUMENT...]
set -euo pipefail
case $1 in
  win32) loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32 ;;
  win64) loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64 ;;
  *) echo "usage: $0 win32|win64 PREFIX_DIR COMMAND [ARGUMENT...]" >&2; exit 64 ;;
esac
# Debian's Wine has no preloader to hold the addresses Windows programs need
# before the kernel lays out a process. With the kernel's address
# randomisation, the heap of about one 64-bit Wine process in 1,500 lands on
# 0x7ffe0000, where Wine maps the shared user data, and that process ends at
# once with exit status 1. The session runs with randomisation off, which
# every process it starts inherits.
if (( (0x$(</proc/self/personality) & 0x0040000) == 0 )); then  # ADDR_NO_RANDOMIZE
  exec setarch --addr-no-randomize "$0" "$@"
fi
export WINEARCH=$1 WINELOADER=$loader WINESERVER=$server
prefix=$(realpath -m "$2")
shift 2
# Wine's own errors in loading a program are kept: a test that Wine could not
# start says why.
export WINEPREFIX=$prefix WINEDEBUG=-all,err+virtual,err+module WINEDLLOVERRIDES="mscoree,mshtml="

session=$(mktemp -d)
xvfb_pid=
cleanup() {
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$session"
}
trap cleanup EXIT

# Another Xvfb may already hold any given display: let this one pick.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $session/display ]] && break
  sleep 0.1
done
[[ -s $session/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$session/display")

mkdir -p "$prefix"
"$server" -p
new_prefix=
[[ -f $prefix/system.reg ]] || new_prefix=yes
# The session's one boot, before the command: the first Wine process of a
# session runs "wineboot --init" itself (which makes a new prefix and starts
# the services and device managers) and waits for it. Calling
# "wineboot --init" here instead would boot a new prefix twice, leaving two
# sets of services side by side in the session that the tests then run in.
"$loader" wineboot >/dev/null 2>&1 </dev/null
if [[ -n $new_prefix ]]; then
  # No window manager: without Managed=N each dialog's close waits for one.
  # A crash fails at once instead of waiting for someone to close a dialog.
  cat >"$session/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  "$loader" regedit "$session/settings.reg" >/dev/null 2>&1
  # The glyphs of caption buttons and menu marks; without it they show as letters.
  if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
    cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
  fi
fi

"$@"
