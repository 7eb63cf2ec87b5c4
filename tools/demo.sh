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

# Qt's start-up warnings are not the demo's business: a private runtime folder when the
# session has none, and no platform-plugin chatter (size hints and the like).
runtime_dir=""
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ] ||
   [ "$(stat -c %a "$XDG_RUNTIME_DIR")" != 700 ]; then
  runtime_dir="$(mktemp -d "${TMPDIR:-/tmp}/zek-demo-runtime.XXXXXX")"  # made 0700
  export XDG_RUNTIME_DIR="$runtime_dir"
fi
export QT_LOGGING_RULES="${QT_LOGGING_RULES:+$QT_LOGGING_RULES;}qt.qpa.*=false"
# Some platform plugins say so outside any logging category; only those lines are dropped.
run_client() {
  { "$client" "$@" 2>&1 1>&3 3>&- |
      { grep -v -e "does not support propagateSizeHints" -e "XDG_RUNTIME_DIR" >&2 || true; }; } 3>&1
}

server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$log"
  [ -z "$runtime_dir" ] || rm -rf "$runtime_dir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# Starts the server on port $1 (0: a free one) and sets $port to the one it listens on;
# false when it ended before listening.
start_server() {
  "$server" --db "$db" --demo --demo-password "$password" --host 127.0.0.1 --port "$1" >>"$log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\)$/\1/p' "$log" | head -n 1)"
    [ -n "$port" ] && return 0
    if ! kill -0 "$server_pid" 2>/dev/null; then
      wait "$server_pid" 2>/dev/null || true
      server_pid=""
      return 1
    fi
    sleep 0.1
  done
  echo "demo: the server did not answer in time" >&2
  cat "$log" >&2
  exit 1
}

[ -e "$db" ] || echo "demo: making the demo box office in $db"
# The login window suggests port 6666; when another program has it, any free port will do.
# (The log is kept across both tries: the first one may have made the database and printed
# its logins.)
if ! start_server 6666; then
  if ! grep -q "cannot listen on" "$log"; then
    echo "demo: the server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "demo: port 6666 is taken; the server takes a free port"
  sed -i '/cannot listen on/d' "$log"
  start_server 0 || { echo "demo: the server did not start:" >&2; cat "$log" >&2; exit 1; }
fi
grep -v "^zek-appserver: database" "$log" || true
echo "demo: server on 127.0.0.1:$port (database $db)"
echo "demo: the password programs ($build_dir/admintools/ZEKUniversal_Password and ZEKConvertPassword)"
echo "      reach it from this machine with IP 127.0.0.1, PORT $port, NODECODE 01"

node=01
user=admin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  picture="$data_dir/zek-client.png"
  echo "demo: no display; running the client offscreen and saving its main window to $picture"
  QT_QPA_PLATFORM=offscreen run_client --host 127.0.0.1 --port "$port" --node "$node" --user "$user" \
    --password "$password" --screenshot "$picture"
else
  echo "demo: log in as node $node, user $user (also manager, clerk, venue, seller); password: the demo"
  echo "      password printed when the database was made (\"demo\" unless ZEK_DEMO_PASSWORD said otherwise)"
  run_client --host 127.0.0.1 --port "$port" --node "$node" --user "$user"
fi
