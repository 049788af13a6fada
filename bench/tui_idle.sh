#!/usr/bin/env bash
# The running interface left alone: CPU used over SECONDS (default 60) with its background work
# (one-second refresh, five-second session listing, the git facts of the working directory),
# and its resident memory, with SESSIONS sessions (default 1000) in the table. CPU is shown for
# the interface alone and together with the programs it started (and theirs), as a user's
# machine pays for both. The interface runs with this shell's PATH, version-manager shims and
# all, as a developer's terminal has it. Reference, side by side: the same numbers for `less`
# idling on a file in the same terminal size. The interface is measured at its session table,
# with the command palette open, and at its table inside a checkout of FILES files (default
# 50000). Builds optimised binaries first.
#
#   REF=/path/to/other/build bench/tui_idle.sh   also measures that build's bin/tolva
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

# A large checkout, committed, with a code-host remote: what `git status` would have to scan.
files=${FILES:-50000}
big="$work/checkout"
mkdir -p "$big"
python3 - "$big" "$files" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, f"dir{i // 100:04d}")
    if i % 100 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"file{i % 100:02d}.txt"), "w") as f:
        f.write(f"line {i}\n")
PY
(cd "$big" && git init -q && git add -A && git -c user.name=b -c user.email=b@example.invalid commit -q -m files &&
  git remote add origin https://github.com/acme/widgets.git)
echo "PATH for the interface: $PATH" >&2

measure() {  # name, directory, command, keys to press once it runs
  local name=$1 dir=$2 cmd=$3 keys=${4:-}
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -f "$sock"
  tmux -S "$sock" -f /dev/null new-session -d -x 200 -y 50 -c "$dir" \
    "exec env -u DBUS_SESSION_BUS_ADDRESS PATH='$PATH' HOME='$HOME' TOLVA_UPDATE_URL= TOLVA_API_URL='$base/v1/rindle' TOLVA_WEB_URL='$base' $cmd"
  sleep 5  # start-up, first listing, first frames
  if [[ -n "$keys" ]]; then
    tmux -S "$sock" send-keys -l "$keys"
    sleep 1
  fi
  local pid
  # The pane's shell hands itself over to the one command (exec), so the pane's process is it.
  pid=$(tmux -S "$sock" list-panes -F '#{pane_pid}')
  local hz own0 all0 own1 all1
  hz=$(getconf CLK_TCK)
  # utime + stime, and with cutime + cstime: the programs it started and waited for (and, through
  # them, theirs).
  read -r own0 all0 < <(awk '{print $14 + $15, $14 + $15 + $16 + $17}' "/proc/$pid/stat")
  sleep "$seconds"
  read -r own1 all1 < <(awk '{print $14 + $15, $14 + $15 + $16 + $17}' "/proc/$pid/stat")
  local rss
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  awk -v n="$name" -v own=$((own1 - own0)) -v all=$((all1 - all0)) -v hz="$hz" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%-40s CPU %6.2f%% of a core, %6.2f%% with its programs, over %ds   RSS %6.1f MB\n",
                    n, 100 * own / hz / s, 100 * all / hz / s, s, rss / 1024 }'
}

builds=("$build")
[[ -n "${REF:-}" ]] && builds+=("$REF")
for b in "${builds[@]}"; do
  label=tolva
  [[ "$b" != "$build" ]] && label="tolva (REF)"
  measure "$label, $sessions sessions" "$work" "$b/bin/tolva"
  measure "$label, palette open" "$work" "$b/bin/tolva" "/"
  measure "$label, in a $files-file checkout" "$big" "$b/bin/tolva"
done
measure "less (reference)" "$work" "less $work/file.txt"
