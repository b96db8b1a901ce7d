#!/usr/bin/env bash
# The Windows suite runs with the kernel's address randomisation off, as
# tools/wine-session.sh runs it, and every Wine process that ctest starts
# inherits that from ctest, as this test does. With randomisation on, about
# one 64-bit Wine process in 1,500 finds its heap where Wine maps the shared
# user data and ends before its test begins.
set -euo pipefail
personality=$(</proc/self/personality)
if (( (0x$personality & 0x0040000) == 0 )); then  # ADDR_NO_RANDOMIZE
  echo "FAIL: the Windows suite runs with address randomisation on (personality $personality);" \
    "run it through tools/wine-session.sh" >&2
  exit 1
fi
