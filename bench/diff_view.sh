#!/usr/bin/env bash
# The side-by-side viewer on large patches (bench/diff_view_bench.cpp), measured for this tree
# and, side by side in the same run, for the viewer of another revision (REF, default main),
# built from the same benchmark source. Prints both result tables and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ref=${REF:-main}
build="${BUILD:-$root/build/release-bench}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The reference's sources and build: kept in REF_DIR when given, so a second run builds nothing.
refdir=${REF_DIR:-$work/ref}
mkdir -p "$refdir"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF -DTOLVA_BENCH=ON >/dev/null
nice cmake --build "$build" --target diff_view_bench >/dev/null

# The reference viewer: the revision's sources with this benchmark added.
git -C "$root" archive "$ref" | tar -x -C "$refdir"
cp "$root/bench/diff_view_bench.cpp" "$refdir/bench/"
grep -q diff_view_bench "$refdir/bench/CMakeLists.txt" ||
  printf '\nadd_executable(diff_view_bench diff_view_bench.cpp)\ntarget_link_libraries(diff_view_bench PRIVATE tolva_tui benchmark::benchmark)\n' >>"$refdir/bench/CMakeLists.txt"
cmake -S "$refdir" -B "$refdir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVA_TESTS=OFF -DTOLVA_BENCH=ON >/dev/null
nice cmake --build "$refdir/build" --target diff_view_bench >/dev/null

flags=(--benchmark_format=json --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true)
# Alternating the two keeps a swing in the machine's load from favouring either.
"$build/bench/diff_view_bench" "${flags[@]}" >"$work/new.json"
"$refdir/build/bench/diff_view_bench" "${flags[@]}" >"$work/ref.json"

python3 - "$work/new.json" "$work/ref.json" "$ref" <<'PY'
import json, sys
new, ref, name = (json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), sys.argv[3])
def medians(doc):
    out = {}
    for b in doc["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b
    return out
n, r = medians(new), medians(ref)
print(f"{'benchmark':40} {'this tree':>14} {name:>14} {'ratio':>8}")
for key, b in n.items():
    o = r.get(key)
    unit = b["time_unit"]
    if "bytes_per_patch_byte" in b:
        a, c = b["bytes_per_patch_byte"], (o or {}).get("bytes_per_patch_byte")
        print(f"{key + ' (bytes/patch byte)':40} {a:14.2f} {c if c is None else round(c, 2):>14} {'' if not c else f'{a / c:8.2f}'}")
        continue
    a, c = b["real_time"], (o or {}).get("real_time")
    print(f"{key:40} {a:11.3f} {unit:2} {'-' if c is None else f'{c:11.3f} {unit:2}':>14} {'' if not c else f'{a / c:8.2f}'}")
PY
