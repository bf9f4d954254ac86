#!/usr/bin/env bash
# Starts or stops the in-memory CouchDB of the web client's tests.
#   couch-server.sh start <state file>   starts node on a free port, waits until
#                                        GET / answers 200, writes "<port> <pid>"
#   couch-server.sh stop <state file>    stops that process
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
state="$2"

answers_200() {
  node -e "require('http').get('http://127.0.0.1:$1/', (r) => process.exit(r.statusCode === 200 ? 0 : 1))
             .on('error', () => process.exit(1))"
}

case "$1" in
start)
  if [[ -f "$state" ]]; then "$0" stop "$state" || true; fi
  if [[ ! -d "$here/node_modules/pouchdb-server" ]]; then
    (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund --silent)
  fi
  log="$state.log"
  # The server also ends when the process that runs the tests (ctest) is gone.
  nohup node "$here/couch-server.js" "$PPID" >"$log" 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 1 300); do
    port=$(head -n 1 "$log" 2>/dev/null || true)
    if [[ "$port" =~ ^[0-9]+$ ]] && answers_200 "$port"; then
      echo "$port $pid" >"$state"
      exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "CouchDB stand-in did not start:" >&2
  cat "$log" >&2 || true
  kill "$pid" 2>/dev/null || true
  exit 1
  ;;
stop)
  if [[ -f "$state" ]]; then
    read -r _ pid <"$state" || true
    if [[ -n "${pid:-}" ]]; then kill "$pid" 2>/dev/null || true; fi
    rm -f "$state"
  fi
  ;;
*)
  echo "usage: $0 start|stop <state file>" >&2
  exit 2
  ;;
esac
