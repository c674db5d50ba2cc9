#!/usr/bin/env bash
# include_paths_test.sh TARGET REACHED,... UNREACHED,... DIR...: the target's
# include path (the folders DIR...) reaches every header REACHED, and none of
# the headers UNREACHED (both comma-separated): the build itself keeps the
# arrows between the modules, since the repository root is on no include
# path.
set -euo pipefail
target=$1 reached=$2 unreached=$3
shift 3
found() {
  local dir
  for dir in "$@"; do
    [ -e "$dir/$header" ] && return 0
  done
  return 1
}
status=0
IFS=, read -r -a headers <<<"$reached"
for header in "${headers[@]}"; do
  if ! found "$@"; then
    echo "$target: its include path does not reach $header"
    status=1
  fi
done
IFS=, read -r -a headers <<<"$unreached"
for header in "${headers[@]}"; do
  if found "$@"; then
    echo "$target: its include path reaches $header"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$target: include path ok"
exit $status
