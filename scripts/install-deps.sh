#!/usr/bin/env bash
# Installs everything the project needs to build, run and test, from Debian 12 packages.
#
# Several of these may start at once (two checkouts' scripts/test.sh, or
# scripts/run.sh beside them): they take turns, and one that finds the
# packages installed by another when its turn comes installs nothing. While
# another package manager (an apt-get or dpkg of someone else) holds its
# lock, the installation waits for it. Either wait lasts at most
# SOL_PACKAGE_LOCK_WAIT seconds (default 1800); then the script fails and
# says what it waited for.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
lock_wait="${SOL_PACKAGE_LOCK_WAIT:-1800}"
if ! [[ "$lock_wait" =~ ^[0-9]+$ ]]; then
  echo "install-deps: SOL_PACKAGE_LOCK_WAIT must be a number of seconds, not '$lock_wait'" >&2
  exit 2
fi
PKGS=(
  build-essential cmake ninja-build pkg-config git
  # the compiler cache the builds go through (see README)
  ccache
  googletest libgtest-dev libgmock-dev
  clang-14 libclang-rt-14-dev
  nettle-dev
  libwxgtk3.2-dev
  # the map pane: wx's web view on WebKitGTK, and Leaflet for its page
  libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev libjs-leaflet
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libsdl2-dev libsdl2-2.0-0
  libjpeg62-turbo-dev
  libx11-dev libxext-dev libxss-dev libxtst-dev libgtk-3-dev
  xvfb xauth x11-utils x11-apps
  # the window tests' window manager (full screen, transient windows, EWMH)
  openbox
  fonts-wqy-microhei
  # xdg-open: the client's download page opens a finished file with it
  xdg-utils
  # the explorer's format conversion, and its disc burning (xorriso)
  ffmpeg xorriso
  iproute2 util-linux
  # the recorders' file share and FTP; the tests' own file and FTP servers
  libsmbclient-dev libcurl4-openssl-dev
  samba libuid-wrapper python3-pyftpdlib
  # printing: the tests' own print server (GTK's print dialog asks CUPS) and
  # the measure of a printed page
  cups-daemon ghostscript
)
missing_packages() {
  missing=()
  local p
  for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
}

# apt-get with these arguments; while another package manager holds one of
# apt's or dpkg's locks it is tried again every 5 seconds until the deadline
# (apt's own lock time-out covers only dpkg's locks, not the package lists',
# and once it runs out apt says so in words of its own).
deadline=0
lock_messages="Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock"
apt_get() {
  local err status waited=0
  err=$(mktemp)
  while :; do
    status=0
    $SUDO apt-get -o DPkg::Lock::Timeout=5 "$@" 2>"$err" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qE "$lock_messages" "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return "$status"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$err" >&2
      rm -f "$err"
      echo "install-deps: another package manager held its lock for ${lock_wait} s (see above); run this again once it has finished" >&2
      return 1
    fi
    if [ "$waited" -eq 0 ]; then
      echo "install-deps: another package manager holds its lock; waiting for it (for at most ${lock_wait} s) ..." >&2
      waited=1
    fi
    sleep 5
  done
}

missing_packages
if [ "${#missing[@]}" -eq 0 ]; then exit 0; fi
deadline=$((SECONDS + lock_wait))
# One installation at a time among this project's scripts on this machine:
# a lock on dpkg's folder (readable by every user, and untouched by apt and
# dpkg, whose own locks are of another kind).
exec {turn}</var/lib/dpkg
if ! flock -n "$turn"; then
  echo "install-deps: another installation of this project's packages is running; waiting for it ..." >&2
  if ! flock -w "$lock_wait" "$turn"; then
    echo "install-deps: the other installation of this project's packages did not end within ${lock_wait} s; run this again once it has finished" >&2
    exit 1
  fi
  missing_packages
  if [ "${#missing[@]}" -eq 0 ]; then exit 0; fi
fi
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
# The tests start smbd and cupsd themselves, in their own network
# namespace: the samba and cups-daemon packages' system services (a file
# server and NetBIOS announcements, a print server with printer sharing on
# the machine's network) are neither started nor enabled.
policy=""
if [[ " ${missing[*]} " == *" samba "* || " ${missing[*]} " == *" cups-daemon "* ]] && [ ! -e /usr/sbin/policy-rc.d ]; then
  policy=/usr/sbin/policy-rc.d
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
fi
status=0
apt_get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
if [ -n "$policy" ]; then
  $SUDO rm -f "$policy"
  if command -v systemctl >/dev/null; then
    $SUDO systemctl disable --now smbd nmbd samba-ad-dc cups cups-browsed cups.socket cups.path >/dev/null 2>&1 || true
  fi
fi
exit "$status"
