#!/usr/bin/env bash
# One full demo migration (every category) in the headless mode under valgrind's memcheck.
# Exits non-zero when memcheck reports an error or a definite leak; the full report is in
# build/memcheck-demo.log.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh memcheck
log=build/memcheck-demo.log
mkdir -p build
status=0
QKQ_LAUNCHER="valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite
  --error-exitcode=99 --num-callers=30 --log-file=$log" \
  ./run.sh --headless --categories all --yes || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost" "$log" || true
exit "$status"
