#!/usr/bin/env bash
# The window patching onto a real full disk under Wine: mounts a tmpfs of two
# pages, which Wine reaches as a folder of drive Z:, runs the one window test
# that needs it against that folder, and unmounts. Skipped (77) where no tmpfs
# can be mounted.
#
#   full_disk_win32.sh WINE_LOADER WINDOW_TEST_PROGRAM
set -euo pipefail
loader=$1
program=$2
test_name=MainDialogWin32Test.ARealFullDiskIsShownInAMessageBoxAndTheWindowGoesOn

if [[ $(id -u) != 0 ]]; then
  echo "skipped: mounting a small tmpfs needs root"
  exit 77
fi
disk=$(mktemp -d)
cleanup() {
  umount "$disk" 2>/dev/null || true
  rmdir "$disk"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=8k,mode=0777 tmpfs "$disk"; then
  echo "skipped: cannot mount a tmpfs on $disk"
  exit 77
fi

status=0
output=$(BRAMBLET_FULL_DISK_FOLDER="Z:${disk//\//\\}" "$loader" "$program" --gtest_filter="$test_name" 2>&1) ||
  status=$?
echo "$output"
# A run that skipped the test would pass without testing anything.
if ((status != 0)) || ! grep -q "^\[       OK \] $test_name" <<<"$output"; then
  echo "FAIL: $test_name did not pass on the full disk ($(basename "$loader") exit status $status)" >&2
  exit 1
fi
