#!/usr/bin/env bash
# Installs the dependencies, builds and installs the program under
# build/install, then starts it.
#
#   bash scripts/run.sh [--lan] [client arguments]
#
# Without --lan it runs a demonstration that never touches a real network:
# inside a private network namespace (loopback only, scripts/netns-run.sh)
# a simulated recorder on 127.0.0.2 streams the test clip on every channel
# the client opens and answers the client's LAN search, beside the client,
# which binds 127.0.0.1 and searches on 127.255.255.255. The recorder
# (account admin, password 12345) appears in the recorder tree at once.
# With --lan the client runs alone on the machine's real network.
set -euo pipefail
cd "$(dirname "$0")/.."

# The demonstration's inner part, already inside the namespace and built.
if [ "${1:-}" = "--demo-in-netns" ]; then
  shift
  # The clip is made with the ffmpeg program once and kept here.
  export SOL_FIXTURE_DIR="$PWD/build/release/fixtures"
  build/release/tools/recorder-sim --address 127.0.0.2 --announce --name DEMO --stream clip --quiet &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
  SOLBRIN_BIND_ADDRESS=127.0.0.1 SOLBRIN_BROADCAST_ADDRESS=127.255.255.255 build/install/bin/pelmora "$@"
  exit
fi

lan=0
if [ "${1:-}" = "--lan" ]; then
  lan=1
  shift
fi
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
cmake --install build/release >/dev/null
# The client runs on X11: its video panes need native windows.
export GDK_BACKEND=x11
if [ "$lan" = 1 ]; then
  exec build/install/bin/pelmora "$@"
fi
exec scripts/netns-run.sh bash scripts/run.sh --demo-in-netns "$@"
