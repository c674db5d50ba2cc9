#!/usr/bin/env bash
# Runs a command with DISPLAY pointing at a private Xvfb server that lives
# as long as the command (for window tests and screenshots).
#
# The server and the command run in a mount namespace of their own whose
# X socket folder, /tmp/.X11-unix, is an empty tmpfs. The server's socket
# lies there, where no other run on the machine sees it: none can take its
# display or remove its socket, whatever network namespaces the runs are in
# (an X server in another network namespace cannot see this one's abstract
# socket, and would otherwise replace the shared folder's socket file of the
# same display). The command's processes, and the namespaces they make, see
# the folder. The server takes a free display number itself (-displayfd)
# and names it once it accepts connections.
set -euo pipefail
if [ "${SOL_XVFB_OWN_MOUNTS:-}" != "$$" ]; then
  # The marker names this process, so that a run started by the command
  # makes a folder of its own again.
  args=(--mount --propagation private)
  if [ "$(id -u)" -ne 0 ]; then args+=(--map-root-user); fi
  exec env SOL_XVFB_OWN_MOUNTS=$$ unshare "${args[@]}" -- "$0" "$@"
fi
unset SOL_XVFB_OWN_MOUNTS
mkdir -p -m 1777 /tmp/.X11-unix
if ! mount -t tmpfs -o mode=1777,size=1m sol-x11 /tmp/.X11-unix; then
  echo "with-xvfb.sh: cannot mount a private /tmp/.X11-unix" >&2
  exit 1
fi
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
