#!/usr/bin/env bash
# The build's date header (cmake/WriteBuildDate.cmake): the date of the
# build in the compiler's __DATE__ form (the day padded with a space), and
# the file left alone, so that nothing compiles again, while the date holds.
set -euo pipefail
script=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$dir/sol_build_date.h
write() { TZ=UTC SOURCE_DATE_EPOCH=$1 cmake -DOUT="$out" -P "$script"; }
expect() {
  grep -qxF "#define SOL_BUILD_DATE \"$1\"" "$out" || { echo "expected \"$1\" in:"; cat "$out"; exit 1; }
}
write 1704189600  # 2024-01-02 10:00 UTC
expect "Jan  2 2024"
touch -d '2000-01-01 00:00' "$out"
write 1704229200  # later the same day
expect "Jan  2 2024"
[ "$(stat -c %Y "$out")" = "$(date -d '2000-01-01 00:00' +%s)" ] || { echo "the same date was written again"; exit 1; }
write 1732924800  # 2024-11-30
expect "Nov 30 2024"
echo "build date ok"
