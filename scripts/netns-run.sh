#!/usr/bin/env bash
# Runs a command inside a private network namespace with only loopback up,
# so that nothing it does can reach a real network. In such a namespace
# 255.255.255.255 is unreachable and 127.255.255.255 reaches loopback.
set -euo pipefail
if [ "${SOL_IN_NETNS:-}" != "1" ]; then
  export SOL_IN_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- "$0" "$@"
  else
    exec unshare --net --map-root-user -- "$0" "$@"
  fi
fi
ip link set lo up
exec "$@"
