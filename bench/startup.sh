#!/usr/bin/env bash
# Start-up cost of `tolva version` (update check off, no session bus) side by side with
# /bin/true and `git --version`, in one hyperfine run, then each command's page faults
# (perf stat) and the dynamic loader's statistics for tolva. Builds the release binary first.
#
#   REF=/path/to/other/tolva bench/startup.sh   also runs another build (an older commit, say)
#                                               in the same run, for a before/after ratio
#   RUNS=500 ROUNDS=10 bench/startup.sh         more runs (default 200, in 5 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
cmake --build "$build" --target tolva >/dev/null
source "$root/bench/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TOLVA_UPDATE_URL=
mkdir -p "$HOME"
unset DBUS_SESSION_BUS_ADDRESS

names=(true 'git --version' 'tolva version')
commands=(/bin/true 'git --version' "$build/bin/tolva version")
if [[ -n ${REF:-} ]]; then
  names+=('tolva version (REF)')
  commands+=("$REF version")
fi

echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
side_by_side "$work/times.csv" "${RUNS:-200}" names commands
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
summarize "$work/times.csv" true names >"$work/summary.csv"
report "$work/summary.csv" true names commands

echo
echo "tolva: $(needed_libraries "$build/bin/tolva")"
loader_statistics "$build/bin/tolva" version
if [[ -n ${REF:-} ]]; then
  echo "REF: $(needed_libraries "$REF")"
  loader_statistics "$REF" version
fi
