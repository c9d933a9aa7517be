#!/bin/sh
# Builds the release-with-debug-info preset and runs the copy benchmarks: each copy through
# tdslite's engine and by SQLite directly, then the ratio tdslite / SQLite per copy.
# Arguments go to the benchmark, e.g. --benchmark_filter=narrow or --narrow_rows=100000.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target tdslite_bench
exec "$root/build/bench/tdslite_bench" "$@"
