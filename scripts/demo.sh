#!/usr/bin/env bash
# The demonstration's inner part, run by scripts/run.sh inside a private
# network namespace (scripts/netns-run.sh, loopback only) once the program
# is built and installed:
#
#   scripts/netns-run.sh bash scripts/demo.sh [--edition NAME] [client arguments]
#
# A simulated recorder "DEMO" on 127.0.0.2 answers the client's LAN search
# and login (admin, 12345) and streams the test clip on every channel the
# client opens. Once logged in it reports its status every second: alarm
# input 1 on, and the position of a vehicle driving round a circle (its
# G-sensor readings move too). Its disk holds a few days of recordings (four
# channels, GPS text and G-sensor samples in every recording, alarm
# recordings among them) and its log, made once into the fixture folder, and
# a private smbd serves that disk as the recorder's file share on 127.0.0.2,
# where the client's explorer finds it. The client binds 127.0.0.1 and
# searches on 127.255.255.255. Everything started here ends with the client.
#
# --edition NAME runs the client in that edition (the Copyright key of
# Copyright.ini, for example G-Sensor): the client gets a program folder of
# its own (PELMORA_PROGRAM_DIR) holding the installed data files and a
# Copyright.ini with that key. The installed Copyright.ini stays as it is.
#
# SOL_DEMO_BUILD names the build folder of the tools and the fixtures
# (build/release) and SOL_DEMO_PREFIX the installed program
# (build/install); the tests run the demonstration from their own build.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${SOL_IN_NETNS:-}" != "1" ]; then
  echo "demo.sh runs inside scripts/netns-run.sh" >&2
  exit 2
fi
build="${SOL_DEMO_BUILD:-build/release}"
prefix="${SOL_DEMO_PREFIX:-build/install}"
build="$(cd "$build" && pwd)"
prefix="$(cd "$prefix" && pwd)"
edition=""
if [ "${1:-}" = "--edition" ]; then
  edition="${2:-}"
  if ! [[ "$edition" =~ ^[A-Za-z0-9_-]+$ ]]; then
    echo "demo.sh: --edition takes a name of letters, digits, '-' and '_' (for example G-Sensor)" >&2
    exit 2
  fi
  shift 2
fi

# The clip and the disk are made once and kept here.
export SOL_FIXTURE_DIR="$build/fixtures"
mkdir -p "$SOL_FIXTURE_DIR"

# The recorder's disk: three days from 2024-05-30, four channels, two
# recordings of 30 seconds an hour from 08:00 and from 09:00, every seventh
# an alarm recording; its log ("dvr.log") with 20 entries a day from
# 08:00:00, one a second. Written under a temporary name and renamed when
# complete.
disk="$SOL_FIXTURE_DIR/demo-disk"
disk_version="demo-disk 3"
if [ "$(cat "$disk/.made" 2>/dev/null || true)" != "$disk_version" ]; then
  echo "Making the demonstration recorder's recordings (once) ..."
  staging="$(mktemp -d "$SOL_FIXTURE_DIR/demo-disk.XXXXXX")"
  "$build/tools/mkrecord" --tree --channel-types --whole --date 20240530 --days 3 --channels 4 \
    --hours 2 --files-per-hour 2 --seconds 30 --alarm-every 7 --bus DEMO "$staging" >/dev/null
  "$build/tools/mkrecord" --log --date 20240530 --days 3 --lines 20 "$staging/dvr.log" >/dev/null
  echo "$disk_version" >"$staging/.made"
  chmod 755 "$staging"
  rm -rf "$disk"
  mv "$staging" "$disk"
fi

pids=()
smb_dir=""
edition_dir=""
cleanup() {
  for pid in "${pids[@]}"; do
    # smbd leads a process group of its own: its children go with it.
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # smbd's children (one per connection) write their last lock and log
  # files as they end: the folder goes once the whole group has (at most
  # ten seconds).
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 100); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  if [ -n "$smb_dir" ]; then rm -rf "$smb_dir" || true; fi
  if [ -n "$edition_dir" ]; then rm -rf "$edition_dir" || true; fi
}
trap cleanup EXIT
# Ended by a signal, the script still stops what it started (smbd leads a
# session of its own, so the terminal's signals never reach it).
trap 'exit 130' INT
trap 'exit 143' TERM

# The share's account is the library's setting; without one given, this run
# has an account of its own, which the client gets through the setting.
if [ -z "${SOLBRIN_SHARE_USER:-}" ] || [ -z "${SOLBRIN_SHARE_PASSWORD:-}" ]; then
  export SOLBRIN_SHARE_USER="demo"
  SOLBRIN_SHARE_PASSWORD="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  export SOLBRIN_SHARE_PASSWORD
fi

# smbd as the tests run it (tests/support/SmbServer.h): its configuration,
# password database, locks, state and log in a private folder, bound to
# 127.0.0.2 only, no NetBIOS, no printing; the share's account maps to the
# Unix user running this (root in the namespace). No change notification,
# so that the share is served as soon as smbd takes connections.
if command -v smbd >/dev/null && command -v smbpasswd >/dev/null; then
  smb_dir="$(mktemp -d /tmp/sol-demo-smbd.XXXXXX)"
  for sub in private lock state cache pid ncalrpc usershares; do mkdir -p "$smb_dir/$sub"; done
  user="$(id -un 2>/dev/null || echo root)"
  cat >"$smb_dir/smb.conf" <<EOF
[global]
  server role = standalone server
  workgroup = WORKGROUP
  netbios name = DEMORECORDER
  smb ports = 445
  interfaces = 127.0.0.2/8
  bind interfaces only = yes
  disable netbios = yes
  private dir = $smb_dir/private
  lock directory = $smb_dir/lock
  state directory = $smb_dir/state
  cache directory = $smb_dir/cache
  pid directory = $smb_dir/pid
  ncalrpc dir = $smb_dir/ncalrpc
  usershare path = $smb_dir/usershares
  usershare max shares = 0
  passdb backend = tdbsam:$smb_dir/private/passdb.tdb
  username map = $smb_dir/users.map
  map to guest = never
  restrict anonymous = 2
  log file = $smb_dir/log.smbd
  max log size = 0
  log level = 1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  dns proxy = no
  change notify = no
[share]
  path = $disk
  read only = no
  browseable = yes
  valid users = $user
EOF
  printf '%s = %s\n' "$user" "$SOLBRIN_SHARE_USER" >"$smb_dir/users.map"
  printf '%s\n%s\n' "$SOLBRIN_SHARE_PASSWORD" "$SOLBRIN_SHARE_PASSWORD" |
    smbpasswd -c "$smb_dir/smb.conf" -a -s "$user" >"$smb_dir/smbpasswd.out" 2>&1
  smb_env=()
  # A user namespace that denies setgroups (netns-run.sh without root) needs
  # uid_wrapper for smbd to change users.
  if [ "$(cat /proc/self/setgroups 2>/dev/null || true)" = "deny" ]; then
    for lib in /usr/lib/x86_64-linux-gnu /usr/lib/aarch64-linux-gnu /usr/lib64 /usr/lib; do
      if [ -r "$lib/libuid_wrapper.so" ]; then
        smb_env=(env "LD_PRELOAD=$lib/libuid_wrapper.so" UID_WRAPPER=1 UID_WRAPPER_ROOT=1)
        break
      fi
    done
  fi
  # In the foreground (so it ends with this script), leading a process group
  # of its own; told to end should this script be killed before it can stop
  # it (the parent-death signal, util-linux's setpriv).
  if command -v setpriv >/dev/null; then smb_env=(setpriv --pdeathsig TERM "${smb_env[@]}"); fi
  "${smb_env[@]}" smbd -s "$smb_dir/smb.conf" --foreground --debuglevel=1 \
    "--log-basename=$smb_dir" </dev/null >"$smb_dir/smbd.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 300); do
    if (exec 3<>/dev/tcp/127.0.0.2/445) 2>/dev/null; then break; fi
    sleep 0.1
  done
else
  echo "smbd is not installed (Debian package samba): the recorder's recordings are not served" >&2
fi

# The edition's program folder: the installed data files, linked, and a
# Copyright.ini of its own.
if [ -n "$edition" ]; then
  edition_dir="$(mktemp -d /tmp/sol-demo-edition.XXXXXX)"
  for entry in "$prefix/share/pelmora"/*; do
    if [ "$(basename "$entry")" != "Copyright.ini" ]; then ln -s "$entry" "$edition_dir/"; fi
  done
  printf '[Setting]\nCopyright=%s\n' "$edition" >"$edition_dir/Copyright.ini"
  export PELMORA_PROGRAM_DIR="$edition_dir"
fi

# DEMO drives round a circle in Berlin with alarm input 1 on.
"$build/tools/recorder-sim" --address 127.0.0.2 --announce --name DEMO --stream clip --disk "$disk" \
  --status-period 1000 --alarms 1 --drive 52.5163,13.3777 --gsensor-period 1000 --quiet &
pids+=($!)

status=0
SOLBRIN_BIND_ADDRESS=127.0.0.1 SOLBRIN_BROADCAST_ADDRESS=127.255.255.255 "$prefix/bin/pelmora" "$@" || status=$?
exit "$status"
