#!/usr/bin/env bash
# Times whole runs of semicsv side by side (A B A B ...) with `tr ';,' '_;'` and with a plain
# whole-file copy (read all, write all), on a realistic CSV, and prints the medians of wall time,
# CPU time and peak memory, and their ratios to semicsv's.
# Usage: bench/compare.sh [SIZE_IN_MIB (default 1024)] [ROUNDS (default 5)]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
rounds=${2:-5}

scripts/install-deps.sh build bench
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSEMICSV_BUILD_BENCHMARKS=ON \
  -DSEMICSV_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target semicsv semicsv_make_csv semicsv_whole_copy >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/semicsv_make_csv "$work/in.csv" "$size_mib"
echo "input: $size_mib MiB of CSV"

declare -A commands=(
  [semicsv]="build/bench/semicsv -input $work/in.csv -output $work/out-semicsv.csv -log disable"
  [tr]="sh -c \"tr ';,' '_;' < $work/in.csv > $work/out-tr.csv\""
  [copy]="build/bench/semicsv_whole_copy $work/in.csv $work/out-copy.csv"
)
order=(semicsv tr copy)

for ((round = 0; round < rounds; round++)); do
  for name in "${order[@]}"; do
    # wall seconds, user seconds, system seconds, peak resident KiB
    eval "/usr/bin/time -f '%e %U %S %M' -a -o $work/$name.times ${commands[$name]}"
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
declare -A wall cpu peak
for name in "${order[@]}"; do
  wall[$name]=$(awk '{print $1}' "$work/$name.times" | median)
  cpu[$name]=$(awk '{print $2 + $3}' "$work/$name.times" | median)
  peak[$name]=$(awk '{print $4 / 1024}' "$work/$name.times" | median)
done

printf '%-8s %10s %10s %12s %14s %14s\n' command "wall s" "cpu s" "peak MiB" "wall/semicsv" "cpu/semicsv"
for name in "${order[@]}"; do
  printf '%-8s %10.3f %10.3f %12.1f %14.2f %14.2f\n' "$name" "${wall[$name]}" "${cpu[$name]}" \
    "${peak[$name]}" "$(echo "${wall[$name]} ${wall[semicsv]}" | awk '{print $1 / $2}')" \
    "$(echo "${cpu[$name]} ${cpu[semicsv]}" | awk '{print ($2 > 0) ? $1 / $2 : 0}')"
done
cmp -s "$work/out-semicsv.csv" <(printf '\xef\xbb\xbf'; cat "$work/out-tr.csv") &&
  echo "semicsv's output equals the mark followed by tr's" ||
  { echo "semicsv's output differs from tr's with the mark" >&2; exit 1; }
