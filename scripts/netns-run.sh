#!/usr/bin/env bash
# Runs a command inside a private network namespace with only loopback up,
# so that nothing it does can reach a real network. In such a namespace
# 255.255.255.255 is unreachable and 127.255.255.255 reaches loopback.
#
# The command also runs in a PID namespace of its own (with its own /proc),
# whose first process is this script: when the command ends, or when this
# run is killed, the kernel ends every process left in the namespace, also
# those that made a session of their own (a server a test left behind).
# The run is killed with the process that started it (a parent-death
# signal), and SIGTERM, SIGINT and SIGHUP given to the namespace's first
# process are passed on to the command.
#
# A command that runs this script again inside the namespace runs in the
# same namespaces (unless it sets SOL_IN_NETNS to something else than 1).
set -euo pipefail
if [ "${SOL_IN_NETNS:-}" != "1" ]; then
  args=(--net --pid --fork --kill-child --mount-proc)
  if [ "$(id -u)" -ne 0 ]; then args+=(--map-root-user); fi
  exec env SOL_IN_NETNS=1 SOL_NETNS_FIRST=1 setpriv --pdeathsig KILL -- unshare "${args[@]}" -- "$0" "$@"
fi
if [ "${SOL_NETNS_FIRST:-}" != "1" ]; then
  exec "$@"
fi
unset SOL_NETNS_FIRST
ip link set lo up
# Not exec: the namespace's first process reaps what the command's
# processes leave and passes signals on (the kernel gives it none it does
# not handle).
child=""
pass_on() {
  [ -n "$child" ] && kill -"$1" "$child" 2>/dev/null || true
}
trap 'pass_on TERM' TERM
trap 'pass_on INT' INT
trap 'pass_on HUP' HUP
"$@" &
child=$!
status=0
while :; do
  wait "$child" && status=0 || status=$?
  # A trapped signal ends the wait early; the command goes on until it ends.
  kill -0 "$child" 2>/dev/null || break
done
exit "$status"
