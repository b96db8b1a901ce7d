# Debian packages Bramblet needs, in two lists: what building and running the
# programs needs (./run installs that) and what the tests need on top of it
# (./test installs both).
BRAMBLET_RUN_PACKAGES=(
  cmake
  g++
  make
  qt6-base-dev
  libgl-dev
  # The Qt platform plugins: a window on X11 or Wayland
  qt6-qpa-plugins
  # Stands in for Arial, the dialogs' font
  fonts-liberation
  # Draws the icons at build time
  python3
  librsvg2-bin
  # Compiles the resource script at build time: windres and the Windows headers
  binutils-mingw-w64-i686
  mingw-w64-i686-dev
)
BRAMBLET_TEST_PACKAGES=(
  libgtest-dev
  time
  xvfb
  xauth
  xdotool
  procps
  # The real window under a window manager: openbox, and xprop to read its properties
  openbox
  x11-utils
  # The accessible tree over AT-SPI, read on a private session bus
  at-spi2-core
  dbus-daemon
  python3-pyatspi
  gir1.2-atspi-2.0
  # The desktop files
  desktop-file-utils
  appstream
  mandoc
  # The Debian package: shlibdeps and its check
  dpkg-dev
  file
  lintian
  # Bounded fuzzing (libFuzzer) and the fault tests' unprivileged runs (setpriv)
  clang-14
  libclang-rt-14-dev
  util-linux
  # The native Windows builds and their tests under Wine (32-bit: the i386
  # architecture is added for wine32; 64-bit: wine64, which also runs where
  # 32-bit programs cannot)
  g++-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix
  googletest
  wine
  wine32:i386
  wine64
  # Removable media for the tests: exFAT and FAT32 images on loop devices,
  # mounted through FUSE (losetup is in util-linux)
  exfatprogs
  exfat-fuse
  dosfstools
  fusefat
  # bramblet-chip's tests drive the real flashrom with its dummy programmer
  flashrom
)

# The web page: emscripten builds the engine, node runs its build script and
# the page tests, which drive chromium headless with puppeteer-core (from the
# npm registry: `npm ci` in web/; npm comes with node, or as Debian's npm).
BRAMBLET_WEB_PACKAGES=(
  emscripten
  nodejs
  chromium
)

# The reproducibility check: diffoscope shows where two builds differ
# (installed without its recommendations, which are hundreds of packages).
BRAMBLET_RELEASE_PACKAGES=(
  diffoscope-minimal
)

# Installs those of the given packages that are missing (as root); the package
# lists are refreshed only when something has to be installed. With
# --no-recommends first, the packages' recommendations are left out.
install_missing_packages() {
  local options=() missing=() package
  if [[ ${1:-} == --no-recommends ]]; then
    options=(--no-install-recommends)
    shift
  fi
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${options[@]}" "${missing[@]}"
}
