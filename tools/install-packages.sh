# shellcheck shell=bash
# Installs Debian packages for ./run and ./test, which source this file: the
# missing ones of a list, waiting while another program uses the package
# manager, and qemu-user from bookworm-backports. The lists are in
# tools/packages.sh, sourced here.
# shellcheck source=tools/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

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
