#!/usr/bin/env bash
# Builds a second copy of the page, bramblet-patch, the Debian package and
# bramblet-patch.exe in folders of another path (<build>-again and
# <build>-windows-again) and compares them byte for byte with those of the
# first builds, <build> (native, with the window and the page) and
# <build>-windows (32-bit Windows); where they differ, diffoscope shows how.
# bramblet-patch and bramblet-patch.exe are compared as built, with their
# debugging information. Both packages are made with SOURCE_DATE_EPOCH, the
# time of the last commit unless set.
# Usage: tools/check_reproducible.sh [BUILD_DIR]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source/build}")
again=$build-again
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8
umask 022

native_targets=(bramblet bramblet-patch bramblet_man_page bramblet_icons bramblet_web_page)
package() {  # build folder: makes its Debian package in <folder>/reproducible
  cmake --build "$1" -j 2 --target "${native_targets[@]}"
  (cd "$1" && cpack -G DEB -B "$1/reproducible" >/dev/null)
}
package "$build"
cmake -S "$source" -B "$again" -DBRAMBLET_WINDOWS=ON -DBRAMBLET_WEB=ON -DBRAMBLET_TESTS=OFF >/dev/null
package "$again"
cmake --build "$build-windows" -j 2 --target bramblet-patch
cmake -S "$source" -B "$build-windows-again" -DCMAKE_TOOLCHAIN_FILE="$source/tools/i686-w64-mingw32.cmake" \
  -DBRAMBLET_TESTS=OFF >/dev/null
cmake --build "$build-windows-again" -j 2 --target bramblet-patch

deb=$(cd "$build/reproducible" && ls bramblet_*.deb)
"$source/tools/compare_builds.sh" \
  "$build/reproducible/$deb" "$again/reproducible/$deb" \
  "$build/web/bramblet.html" "$again/web/bramblet.html" \
  "$build/cli/bramblet-patch" "$again/cli/bramblet-patch" \
  "$build-windows/cli/bramblet-patch.exe" "$build-windows-again/cli/bramblet-patch.exe"
