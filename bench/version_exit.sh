#!/usr/bin/env bash
# `tolva version` run many times in a row inside a git checkout: counts crashes (non-zero status
# or anything on standard error) and hangs (a run over 10 seconds), and reports the time per run.
# Only the interface starts the local context refresher now; its end-to-end runs in tmux end
# the program while the refresher's tasks run.
# TOLVA_BIN picks the binary (for example a sanitizer build); otherwise an optimised one is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-200}
bin=${TOLVA_BIN:-}
if [[ -z "$bin" ]]; then
  build="$root/build/release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF >/dev/null
  cmake --build "$build" --target tolva >/dev/null
  bin="$build/bin/tolva"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TOLVA_UPDATE_URL= GIT_CONFIG_NOSYSTEM=1
mkdir -p "$HOME" "$work/checkout"
cd "$work/checkout"
git init -q && git remote add origin https://github.com/acme/tool.git
git -c user.name=t -c user.email=t@example.invalid commit -q --allow-empty -m first

crashes=0 hangs=0
start=$(date +%s%N)
for ((i = 0; i < runs; i++)); do
  status=0
  timeout 10 "$bin" version >"$work/out" 2>"$work/err" || status=$?
  if ((status == 124)); then
    hangs=$((hangs + 1))
  elif ((status != 0)) || [[ -s "$work/err" ]] || ! grep -q '^Version: ' "$work/out"; then
    crashes=$((crashes + 1))
    echo "run $i: status $status" >&2
    head -5 "$work/err" >&2
  fi
done
end=$(date +%s%N)
echo "runs: $runs  crashes: $crashes  hangs: $hangs  mean per run: $(((end - start) / runs / 1000000)) ms"
((crashes == 0 && hangs == 0))
