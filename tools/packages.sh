# Debian packages that building, testing and running Bramblet need: the one
# list, sourced by ./test and ./run.
BRAMBLET_PACKAGES=(
  cmake
  g++
  make
  libgtest-dev
  qt6-base-dev
  libgl-dev
  fonts-liberation
  time
  xvfb
  xauth
  xdotool
  procps
  # Icons, the Windows resource check and the desktop files
  python3
  librsvg2-bin
  gcc-mingw-w64-i686-win32
  binutils-mingw-w64-i686
  mingw-w64-i686-dev
  desktop-file-utils
  appstream
  mandoc
  # Bounded fuzzing (libFuzzer) and the fault tests' unprivileged runs (setpriv)
  clang-14
  libclang-rt-14-dev
  util-linux
  # The native Windows build and its tests under Wine (32-bit: the i386
  # architecture is added for wine32)
  g++-mingw-w64-i686-posix
  googletest
  wine
  wine32:i386
)

# Installs the packages that are missing (as root); the package lists are
# refreshed only when something has to be installed.
install_missing_packages() {
  local missing=() package
  for package in "${BRAMBLET_PACKAGES[@]}"; do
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
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}
