#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (QtCore, QtGui, QtWidgets and their plugins) from Debian's own
# qt6-base source, cross-compiled with MinGW-w64 against the host's Qt tools of the same version.
# The result is kept in a cache folder outside the repo and reused: the first build takes about
# 40 minutes on two cores, later calls return at once.
#
# Usage: tools/windows/build-qt.sh            prints the installed Qt's prefix on its last line
# QKQ_WIN_QT_CACHE overrides the cache folder (default ~/.cache/qiankuqiao).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

qt_version=6.4.2
cache=${QKQ_WIN_QT_CACHE:-$HOME/.cache/qiankuqiao}
prefix=$cache/qt-$qt_version-win64
stamp=$prefix/.complete

if [ -f "$stamp" ]; then echo "$prefix"; exit 0; fi

"$repo/tools/install-packages.sh" build windows >&2

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# apt-get source needs deb-src entries; add a deb-src twin of the machine's own Debian entries.
if [ -z "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
  echo "Enabling Debian source packages" >&2
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo[@]}" tee /etc/apt/sources.list.d/qiankuqiao-deb-src.sources >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo[@]}" tee /etc/apt/sources.list.d/qiankuqiao-deb-src.list >/dev/null
  fi
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
fi

work=$cache/qt-build
# Written once the configure step has succeeded: a build stopped after it (a session or a CI run
# ended) resumes where it stopped instead of starting again.
configured=$work/build/.configured-$qt_version
if [ -f "$configured" ]; then
  echo "Resuming the interrupted build of Qt for Windows" >&2
  cd "$work/build"
else
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  cd "$work"
  echo "Fetching Debian's qt6-base source" >&2
  apt-get source -qq qt6-base >&2
  src=$(find "$work" -maxdepth 1 -type d -name "qtbase*" -o -maxdepth 1 -type d -name "qt6-base-*" | head -n 1)
  [ -n "$src" ] || { echo "build-qt: the qt6-base source did not unpack" >&2; exit 1; }
  grep -q "QT_REPO_MODULE_VERSION \"$qt_version\"" "$src/.cmake.conf" ||
    { echo "build-qt: the source is not Qt $qt_version, which the host tools are" >&2; exit 1; }

  mkdir -p build && cd build
  # Debian's tarball leaves out src/3rdparty/sqlite, wintab and iaccessible2: Qt SQL is off, tablet
  # events are off, and Qt 6.4 does not use iaccessible2.
  echo "Configuring Qt for Windows" >&2
  "$src/configure" -prefix "$prefix" -release -shared -xplatform win32-g++ -qt-host-path /usr \
    -nomake tests -nomake examples -no-pkg-config \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion \
    -no-opengl -no-feature-vulkan -no-dbus -no-feature-network -no-feature-sql -no-feature-testlib \
    -no-feature-printsupport -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; exit 1; }
  touch "$configured"
fi

echo "Building Qt for Windows (about 40 minutes on two cores; log: $work/build.log)" >&2
cmake --build . --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; exit 1; }
cmake --install . >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }

cd "$cache"
rm -rf "$work"
echo "$qt_version" >"$stamp"
echo "$prefix"
