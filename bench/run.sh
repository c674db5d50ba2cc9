#!/usr/bin/env bash
# Builds a benchmark (optimised, the ci preset) and runs it inside a private
# network namespace. The first argument chooses it: `player` (the default),
# `live`, `client-live`, `capacity`, `search`, `scan`, `copy`, `sort-list`,
# `map-positions`, `explorer-play`, `curve-chart`, `explorer-day`, `ui-gap` or `idle`; the rest
# go to the benchmark, e.g.
#   bench/run.sh player --clip 1080p --runs 7 (--paced 1: at normal speed)
#   bench/run.sh live --runs 5 --seconds 10 --channels 16 --target 352x288
#     (then 32 channels of 1080p, capacity, and the client's live path, one
#     run each; at the end every goal and whether it is met)
#   bench/run.sh client-live --runs 3 --seconds 10 --screen 1920x1080
#   bench/run.sh capacity --channels 32,48,64 --seconds 14
#   bench/run.sh search --runs 5 --files 5000
#   bench/run.sh scan --runs 5 --files 1000
#   bench/run.sh copy --runs 5 --minutes 60 --kbps 1600
#   bench/run.sh sort-list --runs 7 --rows 100000
#   bench/run.sh map-positions --seconds 10 --recorders 64
#   bench/run.sh curve-chart --runs 9 --samples 1
#   bench/run.sh explorer-play --runs 3 --seconds 60
#   bench/run.sh explorer-day --runs 7
#   bench/run.sh ui-gap --runs 3 --window 8
#     (the client and the explorer with a recorder or its share stalled:
#     the longest user-interface thread gap per case, each against 150 ms)
#   bench/run.sh idle --runs 3 --seconds 20
set -euo pipefail
cd "$(dirname "$0")/.."
bench=player_bench
case "${1:-}" in
  live) bench=live_bench; shift ;;
  client-live) bench=client_live_bench; shift ;;
  capacity) bench=capacity_bench; shift ;;
  search) bench=search_bench; shift ;;
  scan) bench=scan_bench; shift ;;
  copy) bench=copy_bench; shift ;;
  sort-list) bench=sort_list_bench; shift ;;
  map-positions) bench=map_positions_bench; shift ;;
  curve-chart) bench=curve_chart_bench; shift ;;
  explorer-play) bench=explorer_play_bench; shift ;;
  explorer-day) bench=explorer_day_bench; shift ;;
  ui-gap) bench=ui_gap_bench; shift ;;
  idle) bench=idle_bench; shift ;;
  player) shift ;;
esac
if [ ! -f build/ci/build.ninja ]; then cmake --preset ci >/dev/null; fi
if [ "$bench" != live_bench ]; then
  cmake --build --preset ci --target "$bench" >/dev/null
  exec scripts/netns-run.sh "build/ci/bench/$bench" "$@"
fi
# `live` runs the live view benchmark (with the arguments given), then 32
# channels of 1080p through the capacity benchmark and the client's live
# path, and ends with every goal and whether it is met.
cmake --build --preset ci --target live_bench capacity_bench client_live_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
scripts/netns-run.sh build/ci/bench/live_bench "$@" | tee -a "$out"
echo
scripts/netns-run.sh build/ci/bench/capacity_bench --channels 32 --runs 1 | tee -a "$out"
echo
scripts/netns-run.sh build/ci/bench/client_live_bench --runs 1 | tee -a "$out"
echo
echo "Goals:"
grep '^GOAL ' "$out" | sed 's/^GOAL /  /'
! grep -q '^GOAL .*NOT met' "$out"
