#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite: an
# optimised build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the device library's tests under
# ThreadSanitizer, and every fuzz target for a bounded time.
# Tests run inside a private network namespace under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in ci dev tsan; do
  echo "==== build and test: $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  scripts/netns-run.sh scripts/with-xvfb.sh ctest --preset "$preset" -j "$jobs"
done
echo "==== fuzz targets"
scripts/fuzz.sh "${SOL_FUZZ_SECONDS:-15}"
