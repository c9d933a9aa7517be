#!/usr/bin/env bash
# Builds everything and runs every test. --sanitize: the same in an ASan/UBSan build.
set -euo pipefail
cd "$(dirname "$0")"

preset=default
case "${1:-}" in
  "") ;;
  --sanitize) preset=sanitize ;;
  *) echo "usage: ./test.sh [--sanitize]" >&2; exit 64 ;;
esac

tools/install-packages.sh build test
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)"
