#!/usr/bin/env bash
# Tells whether and how this machine can run Wine for ARCH (win32: the 32-bit
# loader and server; win64: the 64-bit ones) by starting both with --version,
# and says so in one line on standard output. The exit status alone is the
# answer (the line is for people):
#   0  they run as they are: "natively";
#   3  they run as they are, but emulated: "under emulation" where a
#      binfmt_misc entry of the machine hands them to an emulator;
#   2  the kernel refuses them with "Exec format error", but qemu-user's i386
#      emulation runs them: "under emulation" through tools/i386-emulation.sh
#      (which registers it, as root);
#   1  they cannot run here: the reason.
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

# Prints the reason and fails when one of the programs does not start with
# the given command in front (none: the kernel's own way).
starts() {
  local program output
  for program in "$started" "$loader"; do
    if ! output=$("$@" "$program" --version 2>&1); then
      [[ $program == "$started" ]] && program=$server
      if [[ $output == *"Exec format error"* ]]; then
        echo "this machine cannot execute $bits-bit programs ($program: Exec format error)"
      else
        echo "${*:+$* }$program --version failed: $(tail -n 1 <<<"$output")"
      fi
      return 1
    fi
  done
}

emulator=/usr/bin/qemu-i386
if refusal=$(starts); then
  entry=
  [[ $arch == win32 ]] && entry=$("$(dirname "$0")/i386-emulation.sh" entry)
  if [[ $entry == bramblet-i386-* ]]; then
    # Another run's registration, which ends with that run: this one makes its own.
    echo "under emulation ($emulator)"
    exit 2
  elif [[ -n $entry ]]; then
    echo "under emulation (binfmt_misc entry $entry)"
    exit 3
  fi
  echo natively
  exit 0
fi
if [[ $arch != win32 || $refusal != *"Exec format error"* ]]; then
  echo "$refusal"
  exit 1
fi
if [[ ! -x $emulator ]]; then
  echo "$refusal, and $emulator is not installed (package qemu-user)"
  exit 1
fi
if [[ $(id -u) != 0 ]]; then
  echo "$refusal, and registering $emulator for them takes root"
  exit 1
fi
if ! reason=$(starts "$emulator"); then
  echo "$refusal, and under $emulator: $reason"
  exit 1
fi
echo "under emulation ($emulator)"
exit 2
