#!/usr/bin/env bash
# Installs everything the project needs to build, run and test, from Debian 12 packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build pkg-config git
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
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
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
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  if [ -n "$policy" ]; then
    $SUDO rm -f "$policy"
    if command -v systemctl >/dev/null; then
      $SUDO systemctl disable --now smbd nmbd samba-ad-dc cups cups-browsed cups.socket cups.path >/dev/null 2>&1 || true
    fi
  fi
  if [ "$status" -ne 0 ]; then exit "$status"; fi
fi
