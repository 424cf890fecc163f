#!/usr/bin/env bash
# Times whole runs of semicsv side by side (A B C, B C A, ...) with a plain whole-file copy (read all,
# write all, with the same file functions as the tool: large pages behind the buffer, the
# output's space reserved and then overwritten in place) and with `tr ';,' '_;'`, on a
# realistic CSV. Each is timed onto a new output file (removed, untimed, before every run) and
# onto an existing one (left by the run before). Prints the medians of wall time, CPU time and
# peak memory, and the ratios of wall time to the copy's in the same mode.
# Usage: bench/compare.sh [SIZE_IN_MIB (default 256)] [ROUNDS (default 9)]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-256}
rounds=${2:-9}

scripts/install-deps.sh build bench
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSEMICSV_BUILD_BENCHMARKS=ON \
  -DSEMICSV_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target semicsv semicsv_make_csv semicsv_whole_copy >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/semicsv_make_csv "$work/in.csv" "$size_mib"
echo "input: $size_mib MiB of CSV, $rounds rounds"

declare -A commands=(
  [semicsv]="build/bench/semicsv -input $work/in.csv -output $work/out-semicsv.csv -log disable"
  [copy]="build/bench/semicsv_whole_copy $work/in.csv $work/out-copy.csv"
  [tr]="sh -c \"tr ';,' '_;' < $work/in.csv > $work/out-tr.csv\""
)
order=(semicsv copy tr)

# Wall, user and system seconds to the millisecond, then peak resident KiB.
TIMEFORMAT='%3R %3U %3S'
for ((round = 0; round < rounds; round++)); do
  for mode in new existing; do
    # Each round in another order: the first run after a change of mode pays for it.
    for ((k = 0; k < ${#order[@]}; k++)); do
      name=${order[(k + round) % ${#order[@]}]}
      [ "$mode" = new ] && rm -f "$work/out-$name.csv"
      # The dirty pages of the run before would otherwise be written back during this one.
      sync
      { time eval "/usr/bin/time -f %M -o $work/peak ${commands[$name]}"; } 2>"$work/time"
      echo "$(cat "$work/time") $(cat "$work/peak")" >>"$work/$name.$mode"
    done
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf '%-8s %-9s %9s %9s %10s %10s\n' command output "wall s" "cpu s" "peak MiB" "wall/copy"
for mode in new existing; do
  declare -A wall=()
  for name in "${order[@]}"; do
    wall[$name]=$(awk '{print $1}' "$work/$name.$mode" | median)
  done
  for name in "${order[@]}"; do
    cpu=$(awk '{print $2 + $3}' "$work/$name.$mode" | median)
    peak=$(awk '{print $4 / 1024}' "$work/$name.$mode" | median)
    printf '%-8s %-9s %9.3f %9.3f %10.1f %10.3f\n' "$name" "$mode" "${wall[$name]}" "$cpu" "$peak" \
      "$(awk -v a="${wall[$name]}" -v b="${wall[copy]}" 'BEGIN {print a / b}')"
  done
done
cmp -s "$work/out-semicsv.csv" <(printf '\xef\xbb\xbf'; cat "$work/out-tr.csv") &&
  echo "semicsv's output equals the mark followed by tr's" ||
  { echo "semicsv's output differs from tr's with the mark" >&2; exit 1; }
