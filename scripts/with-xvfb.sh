#!/usr/bin/env bash
# Runs a command with DISPLAY pointing at a private Xvfb server that lives
# as long as the command (for window tests and screenshots). The server
# takes a free display number itself (-displayfd) and names it once it
# accepts connections, so runs started side by side never share a server
# (two runs that chose the same number would, and the first to end would
# take the other's display with it).
set -euo pipefail
fifo="$(mktemp -u /tmp/sol-xvfb.XXXXXX)"
mkfifo -m 600 "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$fifo"' EXIT
exec 4<"$fifo"
rm -f "$fifo"
# The number comes when the server listens; a server that fails ends the
# pipe instead. A loaded machine gets a minute.
number=""
read -r -t 60 -u 4 number || true
exec 4<&-
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
