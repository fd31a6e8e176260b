#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev liblcms2-dev libpugixml-dev
  qt6-base-dev
  libcups2-dev libxcb1-dev libxcb-randr0-dev xvfb metacity xfwm4 dbus
  fonts-dejavu-core
  poppler-utils
  imagemagick
  libimage-exiftool-perl
)

# find_missing fills "missing" with the packages not yet installed.
find_missing() {
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
}

find_missing
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # The two commands may be started together on a fresh machine: the second
  # waits for the first one's installation (our own lock, then the package
  # manager's, which another installer may hold), looks again and installs
  # only what is still missing.
  lock=/tmp/xp-setup-$(id -u).lock
  exec 9>>"$lock"
  echo "Waiting for any other installation to end..."
  flock -w 3600 9 || { echo "setup: another installation held $lock for an hour" >&2; exit 1; }
  find_missing
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    wait_lock=(-o DPkg::Lock::Timeout=1800)
    $SUDO apt-get "${wait_lock[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
  fi
  exec 9>&-
fi
