# Shared by the start-up and listing benchmarks: one hyperfine run of several commands side by
# side, and a table of each command's median time (steadier than the mean on a shared machine),
# its ratio to a reference command and its page faults. Sourced, not run. hyperfine runs the
# commands one after the other, so a machine whose load swings during the run skews the ratios:
# say what the load was, or compare two commands pair by pair with interleaved runs.

# side_by_side <csv> <runs> <names-array> <commands-array>; HYPERFINE_FLAGS adds flags.
side_by_side() {
  local csv=$1 runs=$2
  local -n _names=$3 _commands=$4
  local args=() i
  for i in "${!_names[@]}"; do args+=(-n "${_names[$i]}" "${_commands[$i]}"); done
  # shellcheck disable=SC2086  # HYPERFINE_FLAGS holds whole words
  hyperfine -N --warmup 10 --runs "$runs" --style basic --export-csv "$csv" ${HYPERFINE_FLAGS:-} \
    ${OUT:+--export-markdown "$OUT"} "${args[@]}" >&2
}

# page_faults <command...>: the mean minor page faults of 20 runs, or "-" without perf.
page_faults() {
  if ! command -v perf >/dev/null || ! perf stat -e page-faults true >/dev/null 2>&1; then
    echo "-"
    return
  fi
  # A command that fails (on purpose) still has its faults counted.
  { perf stat -x, -r 20 -e page-faults "$@" 2>&1 >/dev/null || true; } | awk -F, '$3 == "page-faults" { print $1 }'
}

# report <csv> <reference name> <names-array> <commands-array>
report() {
  local csv=$1 reference=$2
  local -n _rnames=$3 _rcommands=$4
  local i faults
  printf '\n%-34s %10s %10s %12s\n' command "median ms" "x $reference" "page faults"
  for i in "${!_rnames[@]}"; do
    # shellcheck disable=SC2086  # a command is words, as hyperfine -N splits it
    faults=$(page_faults ${_rcommands[$i]})
    awk -F, -v name="${_rnames[$i]}" -v ref="$reference" -v faults="$faults" '
      NR > 1 { median[$1] = $4 }
      END { printf "%-34s %10.2f %10.2f %12s\n", name, median[name] * 1000, median[name] / median[ref], faults }' "$csv"
  done
}

# needed_libraries <binary>: the shared libraries it names, and whether it is position independent.
needed_libraries() {
  local libs pie=no
  libs=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  readelf -d "$1" | grep -q 'Flags:.*PIE' && pie=yes
  echo "shared libraries: ${libs}; position independent: $pie"
}

# loader_statistics <binary> <args...>: what the dynamic loader did before main.
loader_statistics() {
  LD_DEBUG=statistics "$@" 2>&1 >/dev/null |
    sed -n 's/^ *[0-9]*:[[:space:]]*//; /total startup time\|number of relocations:\|relative relocations\|time needed for relocation/p' |
    sed 's/^/  loader: /'
}
