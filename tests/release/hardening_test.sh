#!/usr/bin/env bash
# Reads back from built programs what hardened them, and fails naming each
# program and each protection it lacks. Linux programs (ELF): the stack
# protector and fortified calls (their __stack_chk_fail and __*_chk imports),
# stack clash and control-flow protection (the compiler's switches in the
# debugging information), RELRO bound at start-up
# (GNU_RELRO, BIND_NOW) and PIE. Windows programs (PE): DYNAMIC_BASE,
# NX_COMPAT, HIGH_ENTROPY_VA for 64-bit ones, and the stack protector.
# Usage: hardening_test.sh PROGRAM...
set -euo pipefail  # (no grep -q at the end of a pipe: its early exit would fail the pipe)

missing=0
lacks() {  # program, protection
  echo "FAIL: $1 lacks $2" >&2
  missing=1
}

check_elf() {
  local program=$1 symbols producers
  [[ $(readelf -hW "$program") =~ Type:[[:space:]]+DYN ]] || lacks "$program" "PIE (it is not a position-independent executable)"
  grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || lacks "$program" "RELRO (no GNU_RELRO segment)"
  grep -Eq 'BIND_NOW|FLAGS.*[[:space:]]NOW' <<<"$(readelf -dW "$program")" || lacks "$program" "BIND_NOW (-z now)"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || lacks "$program" "the stack protector (no __stack_chk_fail)"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || lacks "$program" "_FORTIFY_SOURCE (no fortified __*_chk call)"
  # Stack clash and control-flow protection leave no mark of their own that
  # survives linking with Debian's start files: every unit compiled from C++
  # must have been compiled with them, as its debugging information says.
  producers=$(readelf --debug-dump=info "$program" 2>/dev/null | grep 'DW_AT_producer' | grep 'GNU C++' | sort -u || true)
  if [[ -z $producers ]]; then
    lacks "$program" "debugging information to read its compiler switches from"
  fi
  # The last switch of each kind counts: -fno-... or =none after it undoes it.
  local switch family last line
  for switch in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
    family=${switch#-f}
    family="-f\(no-\)\?${family%-strong}[a-z=-]*"
    while IFS= read -r line; do
      last=$(grep -o -- "$family" <<<"$line" | tail -n 1 || true)
      if [[ $last != "$switch" && $last != "$switch=full" ]]; then
        lacks "$program" "$switch in a unit compiled with: ${last:-nothing of that kind}"
        break
      fi
    done <<<"$producers"
  done
}

check_pe() {
  local program=$1 headers
  headers=$(objdump -p "$program")
  grep -qw DYNAMIC_BASE <<<"$headers" || lacks "$program" "DYNAMIC_BASE"
  grep -qw NX_COMPAT <<<"$headers" || lacks "$program" "NX_COMPAT"
  if grep -q 'file format pei-x86-64' <<<"$headers"; then
    grep -qw HIGH_ENTROPY_VA <<<"$headers" || lacks "$program" "HIGH_ENTROPY_VA"
  fi
  grep -q '__stack_chk_fail' <<<"$(objdump -t "$program")" || lacks "$program" "the stack protector (no __stack_chk_fail)"
}

(($# > 0)) || { echo "usage: $0 PROGRAM..." >&2; exit 2; }
for program in "$@"; do
  case $(head -c 4 "$program" | od -An -tx1 | tr -d ' ') in
    7f454c46) check_elf "$program" ;;
    4d5a*) check_pe "$program" ;;
    *) lacks "$program" "a known executable format" ;;
  esac
done
((missing == 0)) && echo "hardened: $*"
exit "$missing"
