#!/usr/bin/env bash
# Makes a release in <build>/dist: the Debian package, both Windows zips
# (Bramblet-<version>-windows.zip, 32-bit, and ...-windows-x64.zip), the web
# page and SHA256SUMS. <build> is a native build configured with the window
# and the web page (-DBRAMBLET_WINDOWS=ON -DBRAMBLET_WEB=ON); the Windows
# programs are cross-built in sub-builds of their own, <build>/windows and
# <build>/windows-x64. `cmake --build <build> --target release` runs it.
#
# Reproducible: every time in the files is SOURCE_DATE_EPOCH, the time of the
# last commit unless set; no file holds a build folder, a time of building or
# a user name, so the same sources give the same bytes in any folder.
# The release checks itself: it is made a second time from a folder of
# another path, <build>-release-again, and both are compared byte for byte
# (BRAMBLET_RELEASE_CHECK=OFF leaves that out).
# Usage: tools/make_release.sh [BUILD_DIR]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source/build}")
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
export TZ=UTC LC_ALL=C.UTF-8
umask 022

fail() { echo "make_release: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
[[ -f $build/CMakeCache.txt ]] || fail "$build is not a configured build folder"
[[ $(cache_value BRAMBLET_WINDOWS) == ON && $(cache_value BRAMBLET_WEB) == ON ]] ||
  fail "$build must be configured with -DBRAMBLET_WINDOWS=ON -DBRAMBLET_WEB=ON"
version=$(cache_value CMAKE_PROJECT_VERSION)
dist=$build/dist
rm -rf "$dist"
mkdir -p "$dist"

# The Debian package and the page, from the native build: what they hold.
cmake --build "$build" -j 2 --target bramblet bramblet-patch bramblet_man_page bramblet_icons bramblet_web_page
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
cp "$build"/package/bramblet_"$version"_*.deb "$dist/"
cp "$build/web/bramblet.html" "$dist/"

# The Windows zips, from sub-builds with the mingw-w64 toolchains, rewritten
# with their entries in name order, one time and fixed permissions.
for windows in windows:i686 windows-x64:x86_64; do
  IFS=: read -r flavour processor <<<"$windows"
  sub=$build/$flavour
  cmake -S "$source" -B "$sub" -DCMAKE_TOOLCHAIN_FILE="$source/tools/$processor-w64-mingw32.cmake" \
    -DBRAMBLET_TESTS=OFF -DBRAMBLET_WERROR="$(cache_value BRAMBLET_WERROR)" >/dev/null
  cmake --build "$sub" -j 2
  (cd "$sub" && cpack -G ZIP >/dev/null)
  python3 "$source/tools/normalise_zip.py" "$sub/Bramblet-$version-$flavour.zip" \
    "$dist/Bramblet-$version-$flavour.zip"
done

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "release $version in $dist:"
cat "$dist/SHA256SUMS"

if [[ ${BRAMBLET_RELEASE_CHECK:-ON} != OFF ]]; then
  again=$build-release-again
  cmake -S "$source" -B "$again" -DBRAMBLET_WINDOWS=ON -DBRAMBLET_WEB=ON -DBRAMBLET_TESTS=OFF \
    -DBRAMBLET_WERROR="$(cache_value BRAMBLET_WERROR)" >/dev/null
  BRAMBLET_RELEASE_CHECK=OFF "$0" "$again" >/dev/null
  "$source/tools/compare_builds.sh" "$dist" "$again/dist"
fi
