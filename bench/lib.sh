# Shared by the start-up and listing benchmarks: several commands side by side in one
# hyperfine run, repeated in rounds (ROUNDS, default 5), and a table of each command's median
# time, its ratio to a reference command and its page faults. hyperfine runs the commands one
# after the other, so on a shared machine whose load swings the ratio is taken within each round
# and the median of the rounds' ratios reported. Sourced, not run.

# side_by_side <csv> <runs> <names-array> <commands-array>: <runs> in all, spread over the
# rounds; <csv> gets one line per round and command: round,command,mean,stddev,median,...
# HYPERFINE_FLAGS adds flags.
side_by_side() {
  local csv=$1 runs=$2
  local -n _names=$3 _commands=$4
  local args=() i round rounds=${ROUNDS:-5}
  for i in "${!_names[@]}"; do args+=(-n "${_names[$i]}" "${_commands[$i]}"); done
  : >"$csv"
  for ((round = 1; round <= rounds; round++)); do
    # shellcheck disable=SC2086  # HYPERFINE_FLAGS holds whole words
    hyperfine -N --warmup 5 --runs $(((runs + rounds - 1) / rounds)) --style basic --export-csv "$csv.round" \
      ${HYPERFINE_FLAGS:-} "${args[@]}" >&2
    awk -v round="$round" 'NR > 1 { print round "," $0 }' "$csv.round" >>"$csv"
  done
  rm -f "$csv.round"
}

# start_signed_in_sim <build> <work>: starts <build>'s tolva-sim on a free port (its pid in
# sim_pid, its address in base), and stores an access token for it (also in token) in the
# fallback credentials file of HOME=<work>/home (exported), as `tolva login` would without a
# secret store.
start_signed_in_sim() {
  local build=$1 work=$2
  "$build/sim/tolva-sim" --port 0 --data-dir "$work/data" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 1 100); do [[ -s "$work/sim.out" ]] && break; sleep 0.05; done
  base=$(sed -n 's/^tolva-sim listening on //p' "$work/sim.out")
  token=$(curl -fsS -X POST -d '{"expiresIn": 3600}' "$base/_sim/tokens" | grep -o '"access_token": *"[^"]*"' | sed 's/.*: *"\(.*\)"/\1/')
  export HOME="$work/home"
  mkdir -p "$HOME/.tolva/cache"
  printf '{"access_token":"%s","token_type":"Bearer","expiry":"2099-01-01T00:00:00Z"}' "$token" >"$HOME/.tolva/cache/oauth_creds.json"
  chmod 600 "$HOME/.tolva/cache/oauth_creds.json"
}

# median: the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# summarize <rounds csv> <reference name> <names-array>: name, median wall seconds, median ratio
# to the reference within a round, then the same for processor time (user + system), which
# waiting for a busy machine's cores does not inflate; one line a command.
summarize() {
  local csv=$1 reference=$2
  local -n _snames=$3
  local name
  for name in "${_snames[@]}"; do
    printf '%s,%s,%s,%s,%s\n' "$name" \
      "$(awk -F, -v n="$name" '$2 == n { print $5 }' "$csv" | median)" \
      "$(awk -F, -v n="$name" -v r="$reference" '$2 == n { t[$1] = $5 } $2 == r { b[$1] = $5 }
          END { for (k in t) print t[k] / b[k] }' "$csv" | median)" \
      "$(awk -F, -v n="$name" '$2 == n { print $6 + $7 }' "$csv" | median)" \
      "$(awk -F, -v n="$name" -v r="$reference" '$2 == n { t[$1] = $6 + $7 } $2 == r { b[$1] = $6 + $7 }
          END { for (k in t) print (b[k] > 0 ? t[k] / b[k] : "nan") }' "$csv" | median)"
  done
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

# report <summary csv> <reference name> <names-array> <commands-array>
report() {
  local summary=$1 reference=$2
  local -n _rnames=$3 _rcommands=$4
  local i faults
  printf '\n%-30s %9s %8s %9s %8s %12s\n' command "wall ms" "x $reference" "cpu ms" "x $reference" "page faults"
  for i in "${!_rnames[@]}"; do
    # shellcheck disable=SC2086  # a command is words, as hyperfine -N splits it
    faults=$(page_faults ${_rcommands[$i]})
    awk -F, -v name="${_rnames[$i]}" -v faults="$faults" '
      $1 == name { printf "%-30s %9.2f %8.2f %9.2f %8.2f %12s\n", name, $2 * 1000, $3, $4 * 1000, $5, faults }' "$summary"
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
