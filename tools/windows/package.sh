#!/usr/bin/env bash
# Makes the Windows package, build-win64/qiankuqiao-win64.zip: the window program and its console
# twin, the Qt libraries and plugins they load, Qt's Chinese texts, MinGW's runtime, the settings
# file and a read-me.
# Qt for Windows is built once per machine by build-qt.sh (about 40 minutes the first time).
#
# Usage: tools/windows/package.sh        prints the zip's path on its last line
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

"$repo/tools/install-packages.sh" windows >&2
qt=$("$here/build-qt.sh" | tail -n 1)

build=$repo/build-win64
mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target qiankuqiao qiankuqiao_window >&2

package=$build/package
stage=$package/qiankuqiao
rm -rf "$package" "$build/qiankuqiao-win64.zip"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"

cp "$build/app/qiankuqiao.exe" "$build/app/qiankuqiao.com" "$build/app/qiankuqiao.ini" "$stage/"
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# Qt's own Chinese texts (context menus, standard buttons), which the program loads from the
# translations folder beside it. Translations do not depend on the platform, so the host's files
# for the same Qt version serve.
host_translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)
cp "$host_translations/qtbase_zh_CN.qm" "$stage/translations/"
mingw_gcc=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$mingw_gcc/libstdc++-6.dll" "$mingw_gcc/libgcc_s_seh-1.dll" "$stage/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
# Notepad reads the read-me best with Windows line breaks.
sed 's/$/\r/' "$here/README-package.txt" >"$stage/README.txt"
sed -i 's/\r*$/\r/' "$stage/qiankuqiao.ini"

find "$stage" \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \) \
  -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# Every DLL a program or plugin imports must be in the package or part of Windows itself.
windows_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|ws2_32|odbc32|
msvcrt|winmm|imm32|version|dwmapi|uxtheme|netapi32|userenv|wtsapi32|setupapi|shlwapi|mpr|
d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|authz|secur32|crypt32|bcrypt|shcore|comctl32|oleacc|
uiautomationcore|api-ms-win-.*)\.dll$'
windows_dlls=$(tr -d '\n' <<<"$windows_dlls")
missing=0
while IFS= read -r binary; do
  while IFS= read -r dll; do
    [ -f "$stage/$dll" ] && continue
    grep -qiE "$windows_dlls" <<<"$dll" && continue
    echo "package: $(basename "$binary") needs $dll, which is not in the package" >&2
    missing=1
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$stage" \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \))
[ "$missing" -eq 0 ] || exit 1

(cd "$package" && zip -qr9 "$build/qiankuqiao-win64.zip" qiankuqiao)
echo "$build/qiankuqiao-win64.zip"
