#!/usr/bin/env bash
# Runs a command with the kernel handing 32-bit x86 programs to qemu-user's
# i386 emulation (as root), for machines that cannot execute them natively.
# It mounts binfmt_misc if needed and registers an entry of its own only when
# no entry for i386 programs exists; that entry is removed when the command
# ends, fails or is interrupted. An entry that was already there is left as
# it is.
#
#   tools/i386-emulation.sh run COMMAND [ARGUMENT...]
#   tools/i386-emulation.sh needed   # status 0 if the kernel refuses i386
#                                    # programs and no entry runs them
#   tools/i386-emulation.sh entry    # the name of the entry that runs them
set -euo pipefail
binfmt=/proc/sys/fs/binfmt_misc
emulator=/usr/bin/qemu-i386
# Each run registers under a name of its own, so that one run's end never
# takes the emulation from another one still running.
entry=bramblet-i386-$$
# An i386 ELF executable or shared object, as qemu registers it.
magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# A program of the i386 architecture that every 32-bit Wine brings along.
probe=/usr/lib/wine/wineserver32

# Prints the name of an enabled entry that runs i386 ELF programs, if any;
# with --foreign, only one that no run of this script registered.
i386_entry() {
  local file
  [[ -f $binfmt/status ]] || return 0
  for file in "$binfmt"/*; do
    [[ -f $file && $file != */register && $file != */status ]] || continue
    [[ ${1:-} == --foreign && $file == */bramblet-i386-* ]] && continue
    # ELF, 32-bit class, at offset 0, and e_machine 3 (i386) in the magic.
    if grep -qx enabled "$file" && grep -q '^offset 0$' "$file" &&
      grep -Eq '^magic 7f454c4601[0-9a-f]{26}0300$' "$file"; then
      basename "$file"
      return 0
    fi
  done
}

kernel_refuses_i386() {
  local output
  [[ -x $probe ]] || return 1
  output=$("$probe" --version 2>&1) && return 1
  [[ $output == *"Exec format error"* ]]
}

case ${1:-} in
  needed)
    kernel_refuses_i386 && [[ -z $(i386_entry) ]]
    exit
    ;;
  entry)
    i386_entry
    exit
    ;;
  run) shift ;;
  *) echo "usage: $0 run COMMAND [ARGUMENT...] | needed | entry" >&2; exit 64 ;;
esac
(($#)) || { echo "usage: $0 run COMMAND [ARGUMENT...]" >&2; exit 64; }

if [[ ! -f $binfmt/status ]]; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
fi
registered=
unregister() {
  if [[ -n $registered && -f $binfmt/$entry ]]; then
    echo -1 >"$binfmt/$entry"
  fi
  registered=
}
trap unregister EXIT
trap 'unregister; trap - INT; kill -INT $$' INT
trap 'unregister; trap - TERM; kill -TERM $$' TERM

existing=$(i386_entry --foreign)
if [[ -n $existing ]]; then
  echo "i386 programs run through the machine's own binfmt_misc entry $existing"
else
  if [[ ! -x $emulator ]]; then
    echo "$emulator is not installed (package qemu-user)" >&2
    exit 1
  fi
  # F: the kernel opens the emulator now, so that it is found from any mount
  # namespace and root.
  registered=yes
  echo "i386 programs run under $emulator (binfmt_misc entry $entry, removed at the end)"
  printf ':%s:M::%s:%s:%s:F\n' "$entry" "$magic" "$mask" "$emulator" >"$binfmt/register"
fi
"$@"
