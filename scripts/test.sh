#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite twice:
# under AddressSanitizer and UndefinedBehaviorSanitizer (warnings as
# errors), then under ThreadSanitizer; and every fuzz target for a bounded
# time. Both builds precompile common headers and keep only line tables as
# debug information (enough for the sanitizers' reports): CI machines are
# small.
# Tests run inside a private network namespace under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in dev tsan; do
  echo "==== build and test: $preset"
  cmake --preset "$preset" -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
  cmake --build --preset "$preset" -j "$jobs"
  scripts/netns-run.sh scripts/with-xvfb.sh ctest --preset "$preset" -j "$jobs"
done
echo "==== fuzz targets"
scripts/fuzz.sh "${SOL_FUZZ_SECONDS:-15}"
