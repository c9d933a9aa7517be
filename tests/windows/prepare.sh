#!/usr/bin/env bash
# Unzips the Windows package for the tests, makes the wine prefix they run it in and the Chinese
# locale under which wine gives a console code page 936.
# Usage: prepare.sh PACKAGE.zip UNPACK_DIR WINE_PREFIX LOCALE_DIR
set -euo pipefail
package=$1 unpacked=$2 prefix=$3 locales=$4

rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$package" -d "$unpacked"
# Under wine the ODBC driver manager is this machine's unixODBC, where FreeTDS is the driver.
sed -i 's/^Driver=.*$/Driver=FreeTDS\r/' "$unpacked/qiankuqiao/qiankuqiao.ini"
grep -q '^Driver=FreeTDS' "$unpacked/qiankuqiao/qiankuqiao.ini"

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# Debian's wine does not put its own fonts into a new prefix: without them Latin text and the
# title bar's buttons are missing.
mkdir -p "$prefix/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
test -f "$prefix/system.reg"

mkdir -p "$locales"
[ -d "$locales/zh_CN.UTF-8" ] || localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8"
