#!/usr/bin/env bash
# Tells whether this machine can run Wine for ARCH (win32: the 32-bit loader
# and server; win64: the 64-bit ones) by starting both with --version. Exit
# status 0 if both start; otherwise 1, and the reason on standard output.
# A kernel without 32-bit support refuses the 32-bit ones with "Exec format
# error".
#
#   tools/wine-can-run.sh win32|win64
#
# BRAMBLET_WINE_UNRUNNABLE=win32 (or win64) shows that refusal on any machine:
# the probe then starts, in place of that server, a copy of its ELF header
# marked for a processor (ARM) that this kernel does not run.
set -uo pipefail
arch=$1
case $arch in
  win32) loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32 package=wine32:i386 bits=32 ;;
  win64) loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64 package=wine64 bits=64 ;;
  *) echo "usage: $0 win32|win64" >&2; exit 64 ;;
esac

for program in "$loader" "$server"; do
  if [[ ! -x $program ]]; then
    echo "$program is not installed (package $package)"
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
started=$server
if [[ ${BRAMBLET_WINE_UNRUNNABLE:-} == "$arch" ]]; then
  started=$scratch/$(basename "$server")
  head -c 64 "$server" >"$started"
  printf '\x28\x00' | dd of="$started" bs=1 seek=18 conv=notrunc status=none  # e_machine: ARM
  chmod +x "$started"
fi

for program in "$started" "$loader"; do
  if ! output=$("$program" --version 2>&1); then
    if [[ $output == *"Exec format error"* ]]; then
      [[ $program == "$started" ]] && program=$server
      echo "this machine cannot execute $bits-bit programs ($program: Exec format error)"
    else
      echo "$program --version failed: $(tail -n 1 <<<"$output")"
    fi
    exit 1
  fi
done
