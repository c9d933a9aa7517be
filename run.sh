#!/usr/bin/env bash
# Builds the tool, starts tdslite (the bundled local SQL Server) with the demo databases and opens
# the window. `./run.sh --headless …` runs the headless mode against the same demo instead; the
# connection options it leaves out default to the demo's.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-packages.sh build run
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target qiankuqiao qiankuqiao_window tdslite tdslite_fixture_scripts

build=build
settings=$build/app/qiankuqiao.ini
setting() { sed -n "s/^$1=//p" "$settings" | head -n 1; }
source_db=$(setting CsDbName)
target_db=$(setting BsDbName)
login=$(setting UserNo)
# The demo server accepts the password the settings file gives the window.
password=$(setting Password)

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The demo takes SQL Server's own port when it is free, so that its address is the settings
# file's default.
port=1433
if (exec 3<>/dev/tcp/127.0.0.1/1433) 2>/dev/null; then port=0; fi

fixtures=$build/tdslite/fixtures
TDSLITE_LOGIN="$login" TDSLITE_PASSWORD="$password" "$build/tdslite/server/tdslite" \
  --port "$port" --data "$work/data" \
  --init "$fixtures/source-schema.sql" --init "$fixtures/target-schema.sql" \
  --init "$fixtures/source-seed.sql" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!

for _ in $(seq 600); do
  grep -q '^tdslite listening on ' "$work/server.out" 2>/dev/null && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The demo server did not start:" >&2; cat "$work/server.err" >&2; exit 1
  fi
  sleep 0.1
done
listening=$(sed -n 's/^tdslite listening on //p' "$work/server.out")
[ -n "$listening" ] || { echo "The demo server did not start in time." >&2; exit 1; }
port=${listening##*:}
server=127.0.0.1
[ "$port" = 1433 ] || server="127.0.0.1,$port"
echo "Demo server on $server: source \"$source_db\", target \"$target_db\", login $login."

if [ "${1:-}" = "--headless" ]; then
  args=("$@")
  has() { local o; for o in "${args[@]}"; do [ "$o" = "$1" ] && return 0; done; return 1; }
  has --server || args+=(--server "$server")
  has --user || args+=(--user "$login")
  has --source-db || args+=(--source-db "$source_db")
  has --target-db || args+=(--target-db "$target_db")
  set +e
  # QKQ_LAUNCHER runs the program under another one, e.g. valgrind (tools/memcheck-demo.sh).
  # shellcheck disable=SC2086
  QIANKUQIAO_PASSWORD="${QIANKUQIAO_PASSWORD-$password}" ${QKQ_LAUNCHER:-} "$build/app/qiankuqiao" "${args[@]}"
  status=$?
  set -e
  exit "$status"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on. Try: ./run.sh --headless --categories all --yes" >&2
  exit 1
fi
# The demo's address, login and databases as the window's start values: they win over what an
# earlier confirmed run left remembered, which may name another server. The demo keeps what its
# confirmed runs remember in a settings store of its own under the build folder, so that the
# user's next real start does not open on the demo's address and names.
demo_settings="$PWD/$build/demo-settings"
mkdir -p "$demo_settings"
XDG_CONFIG_HOME="$demo_settings" "$build/app/qiankuqiao-window" --server "$server" \
  --user "$login" --source-db "$source_db" --target-db "$target_db"
