#!/usr/bin/env bash
# The harness that the window tests run in, with a window test program
# (its first argument; the rest name the tests to run with --gtest_filter):
#   - without an X display that can be opened, its window tests fail and
#     say why; they skip only with SOL_WINDOW_TESTS_MAY_SKIP=1;
#   - two runs of scripts/with-xvfb.sh side by side, each in a network
#     namespace of its own (as scripts/netns-run.sh makes them), keep their
#     servers apart: the first ends while the second still opens windows,
#     and the second's window tests still pass;
#   - with --window-manager, a window manager that does not start fails
#     the run (never a skip) and says so.
set -euo pipefail
scripts="$(cd "$(dirname "$0")/../scripts" && pwd)"
program=$1
filter=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# 1. No display: each case is the environment's change, the exit status
#    expected (0, or 1 for "failed") and a text the output must hold.
while IFS='|' read -r what change expected text; do
  status=0
  env $change "$program" --gtest_filter="$filter" >"$tmp/out" 2>&1 || status=$?
  if [ "$expected" = 0 ] && [ "$status" -ne 0 ]; then
    fail "$what: exit status $status, expected 0"
  elif [ "$expected" = 1 ] && [ "$status" -eq 0 ]; then
    fail "$what: passed"
  fi
  if ! grep -qF -- "$text" "$tmp/out"; then fail "$what: the output lacks \"$text\""; fi
  if [ "$expected" = 1 ] && grep -qF "[  SKIPPED ]" "$tmp/out"; then fail "$what: a test skipped"; fi
  if [ "$failures" -ne 0 ]; then tail -n 30 "$tmp/out"; fi
done <<'EOF'
a display that cannot be opened|DISPLAY=:65000|1|X display ":65000": cannot be opened
no display|-u DISPLAY|1|DISPLAY is not set
no display, skipping allowed|-u DISPLAY SOL_WINDOW_TESTS_MAY_SKIP=1|0|[  SKIPPED ]
EOF

# 2. Two runs side by side. Each writes its display into the folder; the
#    second starts once the first's server listens, runs the window tests
#    while the first still has its server, lets the first end, and runs
#    them again once it is gone.
netns() { env -u SOL_IN_NETNS "$scripts/netns-run.sh" "$@"; }
netns "$scripts/with-xvfb.sh" sh -c '
  echo "$DISPLAY" >"$1/first"
  while [ ! -e "$1/end-first" ]; do sleep 0.1; done' sh "$tmp" &
first=$!
second_run() {
  netns "$scripts/with-xvfb.sh" sh -c '
    set -e
    echo "$DISPLAY" >"$1/second"
    "$2" --gtest_filter="$3" >"$1/second-out-1" 2>&1
    touch "$1/end-first"
    while [ ! -e "$1/first-ended" ]; do sleep 0.1; done
    "$2" --gtest_filter="$3" >"$1/second-out-2" 2>&1' sh "$tmp" "$program" "$filter"
}
for _ in $(seq 600); do
  [ -s "$tmp/first" ] || ! kill -0 "$first" 2>/dev/null && break
  sleep 0.1
done
second_run &
second=$!
status=0
wait "$first" || status=$?
touch "$tmp/first-ended"
[ "$status" -eq 0 ] || fail "the first run ended with status $status"
status=0
wait "$second" || status=$?
echo "the first run's display: $(cat "$tmp/first" 2>/dev/null), the second's: $(cat "$tmp/second" 2>/dev/null)"
if [ "$status" -ne 0 ]; then
  fail "the second run's window tests failed (status $status)"
  tail -n 30 "$tmp"/second-out-* 2>/dev/null || true
fi

# 3. A window manager that ends at once: the command never runs.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\necho "cannot open the display" >&2\nexit 1\n' >"$tmp/bin/openbox"
chmod +x "$tmp/bin/openbox"
status=0
PATH="$tmp/bin:$PATH" "$scripts/with-xvfb.sh" --window-manager touch "$tmp/ran" >"$tmp/out" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then fail "a window manager that did not start: exit status 0"; fi
if [ -e "$tmp/ran" ]; then fail "a window manager that did not start: the command ran"; fi
if ! grep -qF "the window manager did not take the screen" "$tmp/out" || ! grep -qF "cannot open the display" "$tmp/out"; then
  fail "a window manager that did not start: the output lacks why"
  cat "$tmp/out"
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "the harness holds"
