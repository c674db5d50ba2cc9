#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers
mapfile -t fuzzers < <(find build/fuzz/tests/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' | sort)
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  # A target's own libFuzzer flags, one per line (an input size limit, say).
  options=()
  [ -f "tests/fuzz/options/$name" ] && mapfile -t options < "tests/fuzz/options/$name"
  echo "== $name (${seconds}s)"
  scripts/netns-run.sh "$f" -max_total_time="$seconds" -print_final_stats=0 "${options[@]}" "$corpus" $seeds 2>&1 | tail -n 3
done
