#!/usr/bin/env bash
# The running interface left alone: CPU used over SECONDS (default 60) with its background work
# (one-second refresh, five-second session listing), and its resident memory, with SESSIONS
# sessions (default 1000) in the table. Reference, side by side: the same numbers for
# `less` idling on a file in the same terminal size. The interface is measured twice: at its
# session table, and with the command palette open. Builds optimised binaries first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="${BUILD:-$root/build/release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
cmake --build "$build" --target tolva tolva-sim >/dev/null
source "$root/bench/lib.sh"
seconds=${SECONDS_IDLE:-${1:-60}}
sessions=${SESSIONS:-1000}

work=$(mktemp -d)
sock="$work/tmux.sock"
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  kill "${sim_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_signed_in_sim "$build" "$work"

# Every listing answers with the same SESSIONS sessions.
python3 - "$sessions" >"$work/fault.json" <<'PY'
import json, sys
n = int(sys.argv[1])
tasks = [{"id": str(1000000 + i), "title": f"task {i}", "description": f"fix the module {i} of the parser",
          "sourceId": f"github/acme/repo{i % 7}", "taskStatus": "COMPLETED", "updatedAt": "2026-01-01T00:00:00Z"}
         for i in range(n)]
print(json.dumps({"path": "/v1/rindle/tasks", "method": "GET", "kind": "status", "status": 200,
                  "contentType": "application/json", "body": json.dumps({"tasks": tasks}), "count": 1000000}))
PY
curl -fsS -X POST -H "Content-Type: application/json" --data-binary @"$work/fault.json" "$base/_sim/faults" >/dev/null

seq 1 100000 >"$work/file.txt"

measure() {  # name, command, keys to press once it runs
  local name=$1 cmd=$2 keys=${3:-}
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -f "$sock"
  tmux -S "$sock" -f /dev/null new-session -d -x 200 -y 50 \
    "env -u DBUS_SESSION_BUS_ADDRESS HOME='$HOME' TOLVA_UPDATE_URL= TOLVA_API_URL='$base/v1/rindle' TOLVA_WEB_URL='$base' $cmd"
  sleep 5  # start-up, first listing, first frames
  if [[ -n "$keys" ]]; then
    tmux -S "$sock" send-keys -l "$keys"
    sleep 1
  fi
  local pid
  # The pane's shell hands itself over to the one command (exec), so the pane's process is it.
  pid=$(tmux -S "$sock" list-panes -F '#{pane_pid}')
  local hz t0 t1
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  local rss
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  awk -v n="$name" -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%-28s CPU %6.2f%% of a core over %ds   RSS %6.1f MB\n", n, 100 * d / hz / s, s, rss / 1024 }'
}

measure "tolva ($sessions sessions)" "$build/bin/tolva"
measure "tolva, palette open" "$build/bin/tolva" "/"
measure "less (reference)" "less $work/file.txt"
