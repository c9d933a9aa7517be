#!/bin/sh
# Builds the release-with-debug-info preset and measures the tool against a bare ODBC client:
# docs/bench/overhead.csv and the plots beside it. Arguments go to qkq_overhead_bench, e.g.
# --rows=10000,100000 --repetitions=7.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/install-packages.sh build run bench
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target qkq_overhead_bench
exec "$root/build/bench/qkq_overhead_bench" "$@"
