#!/usr/bin/env bash
# Builds the benchmarks (optimised, the ci preset) and runs them inside a
# private network namespace. Arguments go to the player benchmark, e.g.
#   bench/run.sh --runs 7 --size 1920x1080 --frames 250 --target 960x540
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/ci/build.ninja ]; then cmake --preset ci >/dev/null; fi
cmake --build --preset ci --target player_bench >/dev/null
exec scripts/netns-run.sh build/ci/bench/player_bench "$@"
