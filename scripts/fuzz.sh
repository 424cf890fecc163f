#!/usr/bin/env bash
# Runs each fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer for a bounded
# time, starting from the kept corpus. A finding fails the run; its input is left in
# fuzz/findings/ to be added to fuzz/corpus/<target>/ as a regression case once fixed.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET (default 60)]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p fuzz/findings
for target in convert flags sheet; do
  work=$(mktemp -d)  # new inputs go here, not into the kept corpus
  echo "== fuzzing $target for $seconds s"
  if ! "build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="fuzz/findings/${target}-" "$work" "fuzz/corpus/$target" 2>"$work.log"; then
    tail -n 40 "$work.log" >&2
    echo "fuzzing $target found a failure; its input is in fuzz/findings/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work.log" || true
  rm -rf "$work" "$work.log"
done
