#!/usr/bin/env bash
# Installs the Debian packages a set-up command needs, only those missing; sudo when not root.
# Usage: tools/install-packages.sh build|test|run|memcheck|bench|windows|wine ...
set -euo pipefail

packages=()
for need in "$@"; do
  case "$need" in
    build) packages+=(cmake ninja-build g++ pkg-config qt6-base-dev unixodbc-dev libsqlite3-dev
                      libgtest-dev libgmock-dev libbenchmark-dev) ;;
    test)  packages+=(unixodbc tdsodbc freetds-bin python3 python3-tds qt6-translations-l10n
                      fonts-wqy-microhei) ;;
    run)   packages+=(unixodbc tdsodbc freetds-bin qt6-translations-l10n) ;;
    memcheck) packages+=(valgrind) ;;
    bench) packages+=(gnuplot-nox) ;;
    windows) packages+=(cmake ninja-build qt6-base-dev qt6-translations-l10n dpkg-dev xz-utils
                        mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix zip unzip) ;;
    wine)  packages+=(wine wine64 xvfb xauth xdotool imagemagick fonts-wqy-microhei unzip locales) ;;
    *) echo "install-packages: unknown set '$need'" >&2; exit 64 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
# A fresh machine's automatic updates may hold the package manager's lock: wait for it.
wait_lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${wait_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_lock[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
