#!/usr/bin/env bash
# Installs the dependencies, builds and installs the program under
# build/install, then starts it.
#
#   bash scripts/run.sh [--lan | --edition NAME] [client arguments]
#
# Without --lan it runs a demonstration that never touches a real network
# (scripts/demo.sh inside a private network namespace, loopback only,
# scripts/netns-run.sh): a simulated recorder "DEMO" on 127.0.0.2 streams
# the test clip on every channel the client opens, reports its status (an
# alarm, a moving position), answers the client's LAN search and serves its
# disk of recordings and its log as its file share (a private smbd), beside
# the client, which binds 127.0.0.1 and searches on 127.255.255.255. The
# recorder (account admin, password 12345) appears in the recorder tree at
# once; its Video explorer opens the recordings. --edition NAME runs the
# demonstration in that edition (for example G-Sensor, which shows the
# G-sensor curves and backs clips up; see demo.sh).
# With --lan the client runs alone on the machine's real network.
set -euo pipefail
cd "$(dirname "$0")/.."

lan=0
demo_args=()
if [ "${1:-}" = "--lan" ]; then
  lan=1
  shift
elif [ "${1:-}" = "--edition" ]; then
  demo_args=(--edition "${2:-}")
  shift $(($# >= 2 ? 2 : 1))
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
exec scripts/netns-run.sh bash scripts/demo.sh "${demo_args[@]}" "$@"
