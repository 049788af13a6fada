#!/usr/bin/env bash
# The conversation's actions, measured in a real terminal (tmux) against the local service:
#  1. CPU used by `tolva --hybrid` while an approved `sleep` action runs quietly for QUIET
#     seconds (default 30), next to the same interface idling at its prompt for as long.
#  2. Wall time from approving a command that prints 10,000 lines to its last line on the
#     screen, next to the same command run by the shell in the same terminal (reference).
# Builds optimised binaries first (BUILD picks the build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="${BUILD:-$root/build/release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
cmake --build "$build" --target tolva tolva-sim >/dev/null
source "$root/bench/lib.sh"
quiet=${QUIET:-30}

work=$(mktemp -d)
sock="$work/tmux.sock"
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  kill "${sim_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_signed_in_sim "$build" "$work"
mkdir -p "$work/scratch"
git -C "$work/scratch" init -q

pane() { tmux -S "$sock" capture-pane -p; }
wait_for() {  # text [seconds]
  local end=$((SECONDS + ${2:-30}))
  until pane | grep -qF -- "$1"; do
    ((SECONDS < end)) || { echo "timed out waiting for: $1" >&2; pane >&2; exit 1; }
    sleep 0.01
  done
}
now() { date +%s.%N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wait_idle() {
  local end=$((SECONDS + 30))
  until pane | grep -qF "What's on your mind?" && ! pane | grep -qF "(Esc to cancel)"; do
    ((SECONDS < end)) || { echo "the prompt did not come back" >&2; pane >&2; exit 1; }
    sleep 0.05
  done
}
say() { tmux -S "$sock" send-keys -l "$1"; tmux -S "$sock" send-keys Enter; }

tmux -S "$sock" -f /dev/null new-session -d -x 160 -y 50 -c "$work/scratch" \
  "env -u DBUS_SESSION_BUS_ADDRESS HOME='$HOME' TOLVA_UPDATE_URL= TOLVA_API_URL='$base/v1/rindle' TOLVA_WEB_URL='$base' $build/bin/tolva --hybrid"
wait_for "What's on your mind?"
pid=$(tmux -S "$sock" list-panes -F '#{pane_pid}')
hz=$(getconf CLK_TCK)
say "hello"  # creates the session
wait_idle

# 1. Idle at the prompt, then a quiet action for as long.
t0=$(cpu_ticks "$pid"); sleep "$quiet"; t1=$(cpu_ticks "$pid")
idle=$((t1 - t0))
say "run sleep $((quiet + 5))"
wait_for "Approve the proposed operation?"
tmux -S "$sock" send-keys Enter
wait_for "Executing..."
t0=$(cpu_ticks "$pid"); sleep "$quiet"; t1=$(cpu_ticks "$pid")
running=$((t1 - t0))
wait_idle
awk -v i="$idle" -v r="$running" -v hz="$hz" -v s="$quiet" 'BEGIN {
  printf "quiet action:  CPU %5.2f%% of a core over %ds   (prompt idle, reference: %5.2f%%)\n", 100 * r / hz / s, s, 100 * i / hz / s }'

# 2. 10,000 lines, uncut, from approval to the last line on the screen.
reply='{"replies": [[{"localExecutionRequested": {"runShell": {"command": "seq -f line-%g 1 10000", "maxOutputChars": -1}}}]]}'
curl -fsS -X POST -H "Content-Type: application/json" -d "$reply" "$base/_sim/conversation" >/dev/null
say "go"
wait_for "Approve the proposed operation?"
start=$(now)
tmux -S "$sock" send-keys Enter
wait_for "line-10000" 60
tolva_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
tmux -S "$sock" send-keys C-c C-c
sleep 0.5

tmux -S "$sock" kill-server 2>/dev/null || true
tmux -S "$sock" -f /dev/null new-session -d -x 160 -y 50 -c "$work/scratch" "sh"
sleep 0.5
start=$(now)
tmux -S "$sock" send-keys -l "seq -f line-%g 1 10000"
tmux -S "$sock" send-keys Enter
wait_for "line-10000" 60
shell_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
awk -v t="$tolva_s" -v s="$shell_s" 'BEGIN {
  printf "10,000 lines: tolva %.3f s from approval to the last line; sh %.3f s (reference); ratio %.1f\n", t, s, t / s }'
