#!/usr/bin/env bash
# Installs the dependencies, builds and installs the program under
# build/install, then starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
cmake --install build/release >/dev/null
# The client runs on X11: its video panes need native windows.
export GDK_BACKEND=x11
exec build/install/bin/pelmora "$@"
