#!/bin/sh
# Builds the release-with-debug-info preset and measures the tool's window start-up against a
# minimal Qt Widgets window: docs/bench/startup.csv and startup.png. Arguments go to
# qkq_startup_bench, e.g. --repetitions=31. Without a display it uses Qt's offscreen platform.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-packages.sh build run bench
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target qkq_startup_bench
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
exec "$root/build/bench/qkq_startup_bench" "$@"
