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
  # bramblet-chip's tests drive the real flashrom with its dummy programmer;
  # the emulated CH341A's stand-in for libusb is built against libusb's header
  flashrom
  libusb-1.0-0-dev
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
    wait_for_package_manager
    dpkg --add-architecture i386
  fi
  wait_for_package_manager
  apt-get -o DPkg::Lock::Timeout="$kPackageLockWait" update
  wait_for_package_manager
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$kPackageLockWait" install -y "${options[@]}" \
    "${missing[@]}"
}

# How long to wait for another program that is using the package manager, in
# seconds, and the lock files it holds meanwhile: dpkg's, and apt's over its
# package lists and downloaded packages.
kPackageLockWait=600
kPackageLocks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints "process PID (NAME) holds FILE" for the first of those locks that a
# process holds, as the kernel lists it in /proc/locks; nothing when none is.
package_lock_holder() {
  local file major minor inode pid
  for file in "${kPackageLocks[@]}"; do
    [[ -e $file ]] || continue
    read -r major minor inode < <(stat -c '%Hd %Ld %i' "$file")
    pid=$(awk -v id="$(printf '%02x:%02x:%d' "$major" "$minor" "$inode")" \
      '{ for (i = 2; i <= NF; ++i) if ($i == id) { print $(i - 1); exit } }' /proc/locks)
    if [[ -n $pid ]]; then
      echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo gone)) holds $file"
      return 0
    fi
  done
}

# Waits, for up to kPackageLockWait seconds, until no other program holds the
# package manager's locks, saying what it waits for. apt-get's own
# DPkg::Lock::Timeout covers dpkg's lock, but neither the lock over the
# package lists (apt-get update) nor dpkg --add-architecture waits.
wait_for_package_manager() {
  local holder deadline=$((SECONDS + kPackageLockWait)) said=
  while holder=$(package_lock_holder) && [[ -n $holder ]]; do
    if ((SECONDS >= deadline)); then
      echo "The package manager is still busy after $((kPackageLockWait / 60)) minutes: $holder" >&2
      return 1
    fi
    if [[ $holder != "$said" ]]; then
      echo "Waiting for the package manager (up to $((kPackageLockWait / 60)) minutes): $holder"
      said=$holder
    fi
    sleep 2
  done
}

# qemu-user from bookworm-backports: its i386 emulation runs Wine's 32-bit
# programs where the kernel cannot (bookworm's own qemu-user 7.2 does not). It
# comes from the archive that this machine's apt sources take bookworm from;
# a pin keeps every other package with bookworm.
kBackportsSource=/etc/apt/sources.list.d/bramblet-bookworm-backports.sources
kBackportsPreferences=/etc/apt/preferences.d/bramblet-bookworm-backports
install_i386_emulator() {
  if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null)" ge 1:10; then
    return 0
  fi
  local source uri signed_by
  if ! source=$(bookworm_source); then
    echo "Cannot add bookworm-backports for qemu-user: no apt source of this machine serves bookworm" >&2
    return 1
  fi
  echo "Installing qemu-user from bookworm-backports (archive ${source%% *})"
  read -r uri signed_by <<<"$source"
  {
    echo "Types: deb"
    echo "URIs: $uri"
    echo "Suites: bookworm-backports"
    echo "Components: main"
    [[ -n $signed_by ]] && echo "Signed-By: $signed_by"
  } >"$kBackportsSource"
  cat >"$kBackportsPreferences" <<'PIN'
Package: *
Pin: release n=bookworm-backports
Pin-Priority: -1

Package: qemu-user
Pin: release n=bookworm-backports
Pin-Priority: 500
PIN
  wait_for_package_manager
  apt-get -o DPkg::Lock::Timeout="$kPackageLockWait" update
  wait_for_package_manager
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$kPackageLockWait" install -y \
    --no-install-recommends qemu-user/bookworm-backports
}

# Prints the address of the archive that this machine's apt sources take
# bookworm from, and the keyring they check it with (if named), separated by a
# space: from deb822 .sources files or one-line .list files.
bookworm_source() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file && $file != "$kBackportsSource" ]] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ / bookworm / && enabled != "no" && uri != "") {
          print uri, keyring; found = 1; exit
        }
        types = suites = uri = keyring = enabled = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { next }  # a continued field: an inline key
      {
        field = tolower($1); $1 = ""; sub(/^ +/, "")
        if (field == "types:") types = $0
        else if (field == "suites:") suites = $0
        else if (field == "uris:") { uri = $0; sub(/ .*/, "", uri) }
        else if (field == "signed-by:" && $0 ~ /^\//) keyring = $0
        else if (field == "enabled:") enabled = tolower($0)
      }
      END { if (!found) flush(); exit !found }
    ' "$file" && return 0
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    awk '
      $1 != "deb" { next }
      {
        keyring = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; ++i) {
            if ($i ~ /^\[?signed-by=/) { keyring = $i; sub(/^\[?signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
            if ($i ~ /\]$/) { ++i; break }
          }
        }
        if ($(i + 1) == "bookworm") { print $i, keyring; found = 1; exit }
      }
      END { exit !found }
    ' "$file" && return 0
  done
  return 1
}
