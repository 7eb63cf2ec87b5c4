#!/usr/bin/env bash
# The demo: zek-appserver on a demo box office in the user's data folder (made on the
# first run), zek-client against it, and the server stopped when the client closes.
# Without a display the client runs offscreen and saves a picture of its main window.
#   tools/demo.sh BUILD_DIR
# Environment: ZEK_DEMO_PASSWORD (password of the demo users when the database is made,
# default "demo"), ZEK_DEMO_DB (database file), XDG_DATA_HOME.
set -euo pipefail
build_dir="$(cd "${1:?usage: tools/demo.sh BUILD_DIR}" && pwd)"
server="$build_dir/server/zek-appserver"
client="$build_dir/shell/zek-client"
for exe in "$server" "$client"; do
  [ -x "$exe" ] || { echo "demo: $exe is not built" >&2; exit 1; }
done

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zek"
umask 077  # the database holds password digests
mkdir -p "$data_dir"
db="${ZEK_DEMO_DB:-$data_dir/demo.db}"
password="${ZEK_DEMO_PASSWORD:-demo}"
log="$(mktemp "${TMPDIR:-/tmp}/zek-demo-server.XXXXXX")"

[ -e "$db" ] || echo "demo: making the demo box office in $db"
# Port 0: the server takes a free port and says which.
"$server" --db "$db" --demo --demo-password "$password" --host 127.0.0.1 --port 0 >"$log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\)$/\1/p' "$log" | head -n 1)"
  [ -n "$port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo: the server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$port" ] || { echo "demo: the server did not answer in time" >&2; cat "$log" >&2; exit 1; }
grep -v "^zek-appserver: database" "$log" || true
echo "demo: server on 127.0.0.1:$port (database $db)"

node=01
user=admin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  picture="$data_dir/zek-client.png"
  echo "demo: no display; running the client offscreen and saving its main window to $picture"
  QT_QPA_PLATFORM=offscreen "$client" --host 127.0.0.1 --port "$port" --node "$node" --user "$user" \
    --password "$password" --screenshot "$picture"
else
  echo "demo: log in as node $node, user $user (also manager, clerk, venue, seller); password: the demo"
  echo "      password printed when the database was made (\"demo\" unless ZEK_DEMO_PASSWORD said otherwise)"
  "$client" --host 127.0.0.1 --port "$port" --node "$node" --user "$user"
fi
