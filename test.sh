#!/usr/bin/env bash
# Builds everything and runs every test. The default run also makes the Windows package and tests
# it under wine (the first time, Qt for Windows is built: about 40 minutes on two cores).
# --sanitize: the Linux suite in an ASan/UBSan build.
set -euo pipefail
cd "$(dirname "$0")"

preset=default
case "${1:-}" in
  "") ;;
  --sanitize) preset=sanitize ;;
  *) echo "usage: ./test.sh [--sanitize]" >&2; exit 64 ;;
esac

configure=(--preset "$preset")
if [ "$preset" = default ]; then
  tools/install-packages.sh build test wine
  package=$(tools/windows/package.sh | tail -n 1)
  configure+=(-DQKQ_WINDOWS_PACKAGE="$package")
else
  tools/install-packages.sh build test
fi
cmake "${configure[@]}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)"
