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
# and names it once it accepts connections. The server (and the window
# manager) end with this script, also when it is killed.
#
#   scripts/with-xvfb.sh [--window-manager] COMMAND ...
#
# --window-manager starts a window manager (openbox, which honours
# full-screen requests and transient windows) on the server and runs the
# command once the manager has taken the screen (it announces itself on the
# root window); a manager that does not start in time fails the run.
set -euo pipefail
if [ "${SOL_XVFB_OWN_MOUNTS:-}" != "$$" ]; then
  # The marker names this process, so that a run started by the command
  # makes a folder of its own again.
  args=(--mount --propagation private)
  if [ "$(id -u)" -ne 0 ]; then args+=(--map-root-user); fi
  exec env SOL_XVFB_OWN_MOUNTS=$$ unshare "${args[@]}" -- "$0" "$@"
fi
unset SOL_XVFB_OWN_MOUNTS
window_manager=0
if [ "${1:-}" = "--window-manager" ]; then
  window_manager=1
  shift
fi
mkdir -p -m 1777 /tmp/.X11-unix
if ! mount -t tmpfs -o mode=1777,size=1m sol-x11 /tmp/.X11-unix; then
  echo "with-xvfb.sh: cannot mount a private /tmp/.X11-unix" >&2
  exit 1
fi
fifo="$(mktemp -u /tmp/sol-xvfb.XXXXXX)"
mkfifo -m 600 "$fifo"
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -f "$fifo"' EXIT
exec 4<"$fifo"
rm -f "$fifo"
# The number comes when the server listens; a server that fails ends the
# pipe instead. A loaded machine gets five minutes (a bound only against a
# server that hangs).
number=""
read -r -t 300 -u 4 number || true
exec 4<&-
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
if [ "$window_manager" = 1 ]; then
  # The manager's own settings and caches go to a folder of the run's.
  wm_home="$(mktemp -d /tmp/sol-wm.XXXXXX)"
  XDG_CONFIG_HOME="$wm_home" XDG_CACHE_HOME="$wm_home" setpriv --pdeathsig KILL -- openbox --sm-disable >"$wm_home/log" 2>&1 &
  wm_pid=$!
  trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true; wait $wm_pid $xvfb_pid 2>/dev/null || true; rm -rf "$fifo" "$wm_home"' EXIT
  # Taken: the root window names the manager's check window, and that
  # window names itself (EWMH), while the manager runs. A loaded machine
  # gets five minutes.
  taken=0
  for _ in $(seq 3000); do
    kill -0 "$wm_pid" 2>/dev/null || break
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    if [ -n "$check" ] && xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "$check"; then
      taken=1
      break
    fi
    sleep 0.1
  done
  if [ "$taken" != 1 ]; then
    echo "with-xvfb.sh: the window manager did not take the screen" >&2
    sed 's/^/  openbox: /' "$wm_home/log" >&2 || true
    exit 1
  fi
fi
"$@"
