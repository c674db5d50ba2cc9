#!/usr/bin/env bash
# What CI runs (.ci/run). Installs the dependencies, then:
#   - builds the release preset and installs it under build/install, as
#     scripts/run.sh does (warnings as errors);
#   - builds the asan preset (optimised, AddressSanitizer and
#     UndefinedBehaviorSanitizer, warnings as errors) and runs the whole
#     suite there, the demonstration's end-to-end test on the release
#     install (SOL_TEST_INSTALL_PREFIX);
#   - builds the tsan preset (ThreadSanitizer) and runs its suite;
#   - builds the fuzz targets and runs each for a bounded time
#     (SOL_FUZZ_SECONDS, default 15).
# The sanitizer builds precompile common headers and keep only line tables
# as debug information (enough for the sanitizers' reports). Tests run
# inside a private network namespace under a private X server. Each step
# prints its time when it ends, and the end (or a failure) prints them all.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

times=()
step_name=""
step_start=0
step() {
  step_name=$1
  shift
  echo "==== $step_name"
  step_start=$SECONDS
  "$@"
  times+=("$(printf '%-16s %5d s' "$step_name" $((SECONDS - step_start)))")
  echo "==== $step_name: $((SECONDS - step_start)) s"
  step_name=""
}
report() {
  if [ -n "$step_name" ]; then
    times+=("$(printf '%-16s %5d s (failed)' "$step_name" $((SECONDS - step_start)))")
  fi
  echo "==== step times"
  printf '  %s\n' "${times[@]}"
  printf '  %-16s %5d s\n' "total" "$SECONDS"
}
trap report EXIT

release() {
  cmake --preset release
  cmake --build --preset release -j "$jobs"
  cmake --install build/release >/dev/null
}
build() {
  cmake --preset "$1" "${@:2}"
  cmake --build --preset "$1" -j "$jobs"
}
suite() {
  scripts/netns-run.sh scripts/with-xvfb.sh ctest --preset "$1" -j "$jobs"
}
fuzz_build() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target fuzzers -j "$jobs"
}

# The demonstration's end-to-end test runs the release install.
export SOL_TEST_INSTALL_PREFIX="$PWD/build/install"

step dependencies bash scripts/install-deps.sh
step "release build" release
step "asan build" build asan
step "asan suite" suite asan
step "tsan build" build tsan -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
step "tsan suite" suite tsan
step "fuzz build" fuzz_build
step "fuzz run" scripts/fuzz.sh "${SOL_FUZZ_SECONDS:-15}"
