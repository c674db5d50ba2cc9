#!/usr/bin/env bash
# What CI runs (.ci/run). Installs the dependencies, then:
#   - builds the release preset and installs it under build/install, as
#     scripts/run.sh does (warnings as errors);
#   - builds the asan preset (optimised, AddressSanitizer and
#     UndefinedBehaviorSanitizer, warnings as errors) and runs the whole
#     suite there, the demonstration's end-to-end test on the release
#     install (SOL_TEST_INSTALL_PREFIX);
#   - beside that suite, at a lower priority: builds the tsan preset
#     (ThreadSanitizer) and runs its suite (two tests per processor at a
#     time), then builds the fuzz targets and runs each for a bounded time
#     (SOL_FUZZ_SECONDS, default 15).
# The sanitizer builds precompile common headers and keep only line tables
# as debug information (enough for the sanitizers' reports). Compiles go
# through ccache (see README): a build of a commit compiled before on this
# machine, in this folder or another, takes its objects from the cache.
# Each suite runs inside a private network and PID namespace
# (scripts/netns-run.sh), and each window test on an X server of its own
# (scripts/with-xvfb.sh). Most of a test's time is spent waiting (on a
# window, a server, a time-out), so more tests run at once than there are
# processors (SOL_TEST_JOBS, default two per processor, as for the tsan
# suite; more starve the playback tests' own time-outs on a busy machine).
# Each step prints its time when it ends, and the end (or a failure) prints
# them all.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
test_jobs=${SOL_TEST_JOBS:-$((2 * jobs))}
if ! [[ "$test_jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: SOL_TEST_JOBS must be a number of tests, not '$test_jobs'" >&2
  exit 2
fi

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
side_pid=""
report() {
  # A failure ends the work beside the suite too, whole: its suite's
  # namespace takes every process of it along; what does not end within a
  # minute is killed.
  if [ -n "$side_pid" ] && kill -0 "$side_pid" 2>/dev/null; then
    kill -TERM -- "-$side_pid" 2>/dev/null || true
    for _ in $(seq 60); do
      kill -0 -- "-$side_pid" 2>/dev/null || break
      sleep 1
    done
    kill -KILL -- "-$side_pid" 2>/dev/null || true
  fi
  if [ -n "$step_name" ]; then
    times+=("$(printf '%-16s %5d s (failed)' "$step_name" $((SECONDS - step_start)))")
  fi
  echo "==== step times"
  printf '  %s\n' "${times[@]}"
  [ -f "$side_times" ] && sed 's/^/  /' "$side_times"
  printf '  %-16s %5d s\n' "total" "$SECONDS"
  if command -v ccache >/dev/null; then
    echo "==== compiler cache ($(ccache -k cache_dir))"
    ccache -s | sed -n 's/^ *\(Hits\|Misses\): */  \1: /p'
  fi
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
  scripts/netns-run.sh scripts/with-xvfb.sh ctest --preset "$1" "${@:2}"
}

# The tsan build, its suite and the fuzz targets, one after the other, each
# timed into $side_times; their output goes to $side_log.
side_times="$PWD/build/side-times.txt"
side_log="$PWD/build/side-steps.log"
side_steps() {
  local start
  start=$SECONDS
  build tsan -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
  printf '%-16s %5d s (beside the asan suite)\n' "tsan build" $((SECONDS - start)) >>"$side_times"
  start=$SECONDS
  # ThreadSanitizer's tests run several times slower and take much memory:
  # two per processor. (No bound on the load average: that is the whole
  # machine's, also what other users run, and a test would wait for it.)
  suite tsan -j $((2 * jobs))
  printf '%-16s %5d s (beside the asan suite)\n' "tsan suite" $((SECONDS - start)) >>"$side_times"
  start=$SECONDS
  scripts/fuzz.sh "${SOL_FUZZ_SECONDS:-15}"
  printf '%-16s %5d s (beside the asan suite)\n' "fuzz" $((SECONDS - start)) >>"$side_times"
}
start_side() {
  mkdir -p build
  rm -f "$side_times"
  # A process group of its own (job control), so that a failure can end it whole.
  set -m
  nice -n 10 bash -c "$(declare -f build suite side_steps); jobs=$jobs; side_times='$side_times'; set -euo pipefail; side_steps" >"$side_log" 2>&1 &
  side_pid=$!
  set +m
}
wait_side() {
  local status=0
  wait "$side_pid" || status=$?
  side_pid=""
  cat "$side_log"
  return "$status"
}

# The demonstration's end-to-end test runs the release install.
export SOL_TEST_INSTALL_PREFIX="$PWD/build/install"

step dependencies bash scripts/install-deps.sh
command -v ccache >/dev/null && ccache -z >/dev/null
step "release build" release
step "asan build" build asan
start_side
step "asan suite" suite asan -j "$test_jobs"
step "beside the suite" wait_side
