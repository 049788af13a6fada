#!/usr/bin/env bash
# What waiting costs: `tolva remote wait` on five sessions for SECONDS (default 180), beside the
# same wait done by hand with `while sleep 5; do tolva remote list --session; done` for as long.
# Reports, for each, the processor time it used (user + system, children included) as seconds
# and as a share of one core, and the requests the service received in all and per minute. The
# sessions change nothing during the run (their first step comes later), so both wait the whole
# time and the wait settles at its longest interval. Builds optimised binaries
# first (BUILD picks another build directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="${BUILD:-$root/build/release}"
if [[ -z "${BUILD:-}" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
  cmake --build "$build" --target tolva tolva-sim >/dev/null
fi
source "$root/bench/lib.sh"
seconds=${SECONDS_WAIT:-${1:-180}}

work=$(mktemp -d)
cleanup() {
  kill "${sim_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_signed_in_sim "$build" "$work"
export TOLVA_UPDATE_URL="" TOLVA_API_URL="$base/v1/rindle" TOLVA_WEB_URL="$base"
unset DBUS_SESSION_BUS_ADDRESS

ids=()
for i in 1 2 3 4 5; do
  ids+=("$(curl -fsS -H "Authorization: Bearer $token" -H "Content-Type: application/json" \
    -d "{\"description\": \"bench session $i #takes=$((seconds * 20))s\", \"sourceId\": \"github/acme/widgets\"}" \
    "$base/v1/rindle/tasks" | python3 -c 'import json, sys; print(json.load(sys.stdin)["taskId"])')")
done

# measure <name> <command...>: runs the command (which must end by itself after about
# SECONDS), then prints its processor time and the service's requests in that time.
measure() {
  local name=$1
  shift
  curl -fsS -X DELETE "$base/_sim/requests" >/dev/null
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>&1 || true
  local times
  times=$(tail -1 "$work/time")
  local requests
  requests=$(curl -fsS "$base/_sim/requests?path=/v1/rindle/*&limit=500" |
    python3 -c 'import json, sys; print(len(json.load(sys.stdin)["requests"]))')
  awk -v n="$name" -v t="$times" -v r="$requests" 'BEGIN {
    split(t, f, " "); cpu = f[2] + f[3]; wall = f[1]
    printf "%-36s wall %6.1f s   cpu %6.3f s = %6.3f%% of a core   requests %4d = %5.1f a minute\n",
      n, wall, cpu, 100 * cpu / wall, r, r * 60 / wall }'
}

echo "waiting on ${#ids[@]} sessions for ${seconds}s each way ($build)"
measure "tolva remote wait (5 ids)" "$build/bin/tolva" remote wait "${ids[@]}" --timeout "${seconds}s"
measure "while sleep 5; tolva remote list" timeout "$seconds" bash -c \
  "while sleep 5; do '$build/bin/tolva' remote list --session; done"
