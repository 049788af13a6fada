#!/usr/bin/env bash
# Start-up cost of `tolva version` (update check disabled) side by side with /bin/true and
# `git --version`, in one hyperfine run. Builds an optimised binary first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
cmake --build "$build" --target tolva >/dev/null

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" TOLVA_UPDATE_URL=
hyperfine -N --warmup 10 --runs "${RUNS:-200}" \
  --export-markdown "${OUT:-/dev/null}" \
  -n true /bin/true \
  -n 'git --version' 'git --version' \
  -n 'tolva version' "$build/bin/tolva version" "$@"
