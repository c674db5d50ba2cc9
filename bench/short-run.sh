#!/usr/bin/env bash
# A benchmark's short run in the suite (bench/CMakeLists.txt): runs the
# benchmark with the options given and holds when it ends with status 0 and
# its output has a line matching the pattern (its last figures). The
# figures themselves and the goals are not checked.
#
#   bench/short-run.sh PATTERN PROGRAM [OPTIONS...]
#
# The output goes to a file first, not through a pipe, so that a child the
# benchmark left behind holding its output cannot keep the run waiting.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: bench/short-run.sh PATTERN PROGRAM [OPTIONS...]" >&2
  exit 2
fi
pattern=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out"
status=$?
cat "$out"
if [ "$status" -ne 0 ]; then
  echo "short-run.sh: $(basename "$1") ended with status $status" >&2
  exit 1
fi
if ! grep -Eq -- "$pattern" "$out"; then
  echo "short-run.sh: $(basename "$1") ended without printing its figures (no line matches '$pattern')" >&2
  exit 1
fi
