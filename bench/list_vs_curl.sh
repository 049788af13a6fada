#!/usr/bin/env bash
# `tolva remote list --session` side by side with curl fetching the same list from the local
# service, in one hyperfine run. Builds optimised binaries first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
cmake --build "$build" --target tolva tolva-sim >/dev/null

work=$(mktemp -d)
trap 'kill "$sim_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/sim/tolva-sim" --port 0 --data-dir "$work/data" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 1 100); do [[ -s "$work/sim.out" ]] && break; sleep 0.05; done
base=$(sed -n 's/^tolva-sim listening on //p' "$work/sim.out")
token=$(curl -fsS -X POST -d '{"expiresIn": 3600}' "$base/_sim/tokens" | grep -o '"access_token": *"[^"]*"' | sed 's/.*: *"\(.*\)"/\1/')

# A stored sign-in in the fallback file (no session bus in this environment).
export HOME="$work/home"
mkdir -p "$HOME/.tolva/cache"
printf '{"access_token":"%s","token_type":"Bearer","expiry":"2099-01-01T00:00:00Z"}' "$token" >"$HOME/.tolva/cache/oauth_creds.json"
chmod 600 "$HOME/.tolva/cache/oauth_creds.json"
unset DBUS_SESSION_BUS_ADDRESS
export TOLVA_UPDATE_URL= TOLVA_API_URL="$base/v1/rindle" TOLVA_WEB_URL="$base"

hyperfine -N --warmup 5 --runs "${RUNS:-50}" --export-markdown "${OUT:-/dev/null}" \
  -n curl "curl -fsS -o /dev/null -H 'Authorization: Bearer $token' $base/v1/rindle/tasks?page_size=50" \
  -n 'tolva remote list --session' "$build/bin/tolva remote list --session"
