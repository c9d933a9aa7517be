#!/bin/sh
# Builds the release-with-debug-info preset and runs one of the benchmarks of the tool itself,
# which write their figures and plots to docs/bench:
#   bench/tool.sh overhead [--rows=N,N,...] [--repetitions=N]   the tool against a bare client
#   bench/tool.sh startup [--repetitions=N]                      its window against a minimal one
#   bench/tool.sh check [--schema=demo|wide-text] [--rows=N,N,...] [--repetitions=N]
#                                                the check against the run and the bare copies
#   bench/tool.sh comparison [--rows=N,N,...] [--repetitions=N] the comparison against the copies
# Without a display the window benchmark uses Qt's offscreen platform.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
case "${1:-}" in
  overhead|startup|check|comparison) which=$1; shift ;;
  *) echo "usage: bench/tool.sh overhead|startup|check|comparison [options]" >&2; exit 64 ;;
esac
tools/install-packages.sh build run bench
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target "qkq_${which}_bench"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
exec "$root/build/bench/qkq_${which}_bench" "$@"
