#!/usr/bin/env bash
# The window program under wine on a virtual X display: passes when a window with the program's
# Chinese caption opens; leaves a screenshot of it.
# Usage: window-under-wine.sh PROGRAM_DIR WINE_PREFIX SCREENSHOT.png
set -euo pipefail
if [ "${1:-}" != --on-display ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --on-display "$@"
fi
shift
program_dir=$1 prefix=$2 screenshot=$3
caption="迁库桥 V1.0"

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A wine server started by a program without a display (the headless tests) has no X desktop
# for a window: wait until the prefix's server has ended so this program starts one with ours.
wineserver --wait
cd "$program_dir"
# Wine's GDI draws no text into Qt's line edits (labels and buttons are fine); Qt's own FreeType
# renderer shows them as Windows does. Windows itself needs no such option.
wine "$program_dir/qiankuqiao.exe" -platform windows:fontengine=freetype >/dev/null 2>&1 &
program=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null || true' EXIT

for _ in $(seq 180); do
  if window=$(xdotool search --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$window" ]; then
    sleep 3 # let it paint
    import -window "$window" "$screenshot"
    echo "window $window: $(xdotool getwindowname "$window")"
    exit 0
  fi
  kill -0 "$program" 2>/dev/null || { echo "the program ended without a window" >&2; exit 1; }
  sleep 1
done
echo "no window named '$caption' within 180 s" >&2
exit 1
