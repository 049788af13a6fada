#!/usr/bin/env bash
# `tolva remote list --session` side by side with curl fetching the same list from the local
# service, in one hyperfine run from inside a git checkout, with the parts of the listing's cost
# made visible:
#   start-up          `tolva version` less /bin/true
#   loading libcurl   the listing against a closed port (start-up, libcurl, a refused
#                     connection) less `tolva version`, and less what `env` adds to set the port
#   request and table the whole listing less that
# A listing starts no other program (the local context refresher belongs to the interface, and
# bench/tui_idle.sh measures what it costs there), so nothing else is part of what a user waits
# for. Builds optimised binaries first.
#
#   REF=/path/to/other/tolva bench/list_vs_curl.sh   also lists with another build in the same run
#   RUNS=100 ROUNDS=10 bench/list_vs_curl.sh         more runs (default 50, in 5 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
cmake --build "$build" --target tolva tolva-sim >/dev/null
source "$root/bench/lib.sh"

work=$(mktemp -d)
trap 'kill "${sim_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
start_signed_in_sim "$build" "$work"

unset DBUS_SESSION_BUS_ADDRESS
export TOLVA_UPDATE_URL= TOLVA_API_URL="$base/v1/rindle" TOLVA_WEB_URL="$base" GIT_CONFIG_NOSYSTEM=1

# Inside a checkout, as a user in their project.
mkdir -p "$work/checkout" && cd "$work/checkout"
git init -q && git remote add origin https://github.com/acme/widgets.git
git -c user.name=b -c user.email=b@example.invalid commit -q --allow-empty -m first

list="$build/bin/tolva remote list --session"
$list >/dev/null  # fails the script when the listing fails: the run below ignores exit codes
printf 'Authorization: Bearer %s\n' "$token" >"$work/header"
names=(true env 'tolva version' 'tolva list to a closed port' 'tolva remote list --session' curl)
commands=(/bin/true "env /bin/true" "$build/bin/tolva version"
  "env TOLVA_API_URL=http://127.0.0.1:1/v1/rindle $list"
  "$list"
  "curl -fsS -o /dev/null -H @$work/header $base/v1/rindle/tasks?page_size=50")
if [[ -n ${REF:-} ]]; then
  names+=('REF remote list --session')
  commands+=("$REF remote list --session")
fi

echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
# The closed port makes that listing fail by design.
HYPERFINE_FLAGS=--ignore-failure side_by_side "$work/times.csv" "${RUNS:-50}" names commands
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
summarize "$work/times.csv" curl names >"$work/summary.csv"
report "$work/summary.csv" curl names commands

awk -F, '{ m[$1] = $2 * 1000; x[$1] = $3 }
  END {
    printf "\nbreakdown of tolva remote list --session (ms, medians of the run above)\n"
    printf "  process (/bin/true)          %7.2f\n", m["true"]
    printf "  start-up                     %7.2f\n", m["tolva version"] - m["true"]
    printf "  loading libcurl              %7.2f\n", m["tolva list to a closed port"] - (m["env"] - m["true"]) - m["tolva version"]
    printf "  request, decoding, table     %7.2f\n", m["tolva remote list --session"] - (m["tolva list to a closed port"] - (m["env"] - m["true"]))
    printf "  whole listing                %7.2f   (curl %.2f, ratio %.2f)\n", m["tolva remote list --session"], m["curl"], x["tolva remote list --session"]
    if ("REF remote list --session" in m)
      printf "  REF whole listing            %7.2f   (ratio to curl %.2f)\n", m["REF remote list --session"], x["REF remote list --session"]
  }' "$work/summary.csv"
