#!/usr/bin/env bash
# Runs the end-to-end tests that run on any server (ctest label "server") against the real T-SQL
# engine kept in ../shared/realengine beside the clone: where it and tdslite answer differently,
# one of them, or the tool, is wrong. Starts the engine (installing it the first time) and reuses
# the default build, which must exist. Run as root (the engine's setup needs it).
set -euo pipefail
cd "$(dirname "$0")/.."
engine=${QKQ_REAL_ENGINE_FOLDER:-../shared/realengine}
[ -d "$engine" ] || { echo "real-engine-lane: $engine is missing" >&2; exit 1; }
echo "== the end-to-end tests against the real T-SQL engine in $engine"
connection=$(bash "$engine/setup.sh" | tail -n 1)
# The setup's last line: QKQ_TEST_SERVER=… QKQ_TEST_LOGIN=… QKQ_TEST_PASSWORD=…
for setting in $connection; do
  case "$setting" in
    QKQ_TEST_SERVER=* | QKQ_TEST_LOGIN=* | QKQ_TEST_PASSWORD=*) export "${setting?}" ;;
    *) echo "unexpected setting from $engine/setup.sh: $setting" >&2; exit 1 ;;
  esac
done
if ! QT_QPA_PLATFORM=offscreen ctest --preset default -L server -j "$(nproc)"; then
  echo "== the real engine's log (last 200 lines)"
  tail -n 200 "${QKQ_REAL_ENGINE_DIR:-/opt/qkq-realengine}/logs/postgresql.log" || true
  exit 1
fi
