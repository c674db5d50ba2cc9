#!/usr/bin/env bash
# Checks the includes of the modules against the arrows allowed between them
# (docs/ARCHITECTURE.md). The build keeps the arrows between the libraries
# too (each target's include path reaches only the folders it may use); this
# check also names the way round it (a path with "../"), and keeps the
# arrows inside a library, which one include path cannot:
#   client  -> ui, platform, solbrin (the device library's public header),
#              recordtext (the record-text library), mirketdll (the
#              explorer's public header)
#   explorer -> ui, platform, solbrin, recordtext
#   ui      -> platform, solbrin, recordtext, and inside it the folders of
#              its three libraries: core/ (uikit_core, no windows) includes
#              only itself, widgets/ (uikit) core/ and itself, map/
#              (uikit_map) all three
#   sdk     -> queue (pondrel), platform, and inside it the folders'
#              arrows: the layer table (sdk/SdkLayers.cpp, the one source
#              at the top of sdk/) above every folder; device above player,
#              record, netTransfer, relay, frame; player above media;
#              everything above util; frame/ also reads the header the
#              build writes (generated/, the version date)
# and, inside the client, the order of its folders: app/ at the top; below
# it unreached/ (the parts that nothing in the running client reaches);
# below that the features live/, map/, remote/ and settings/ and the frame's
# panes, panes/; devices/ below them, shell/ at the bottom (a folder
# includes only itself and the folders below it); and inside the explorer the order of its folders: core/
# at the bottom; play/, source/ (also above play/) and backup/ above it;
# pages/ above those three; main/ above pages/; app/, the library's entry,
# at the top, the one folder that includes the public header (mirketdll/).
# The explorer's public header includes nothing of the explorer. The device
# library's internals (sdk/...) are reached by nobody here.
set -euo pipefail
root=${1:?source folder}
cd "$root"
status=0

# check FOLDER ALLOWED-PREFIX...: every quoted include of the folder's files
# starts with one of the prefixes (a name without a folder is one of the
# folder's own files).
check() {
  local folder=$1
  shift
  local file line target prefix ok
  while IFS= read -r file; do
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      ok=0
      if [[ $target != */* ]]; then
        [ -e "$(dirname "$file")/$target" ] && ok=1
      else
        for prefix in "$@"; do
          [[ $target == "$prefix"* ]] && ok=1
        done
        [[ $target == *../* ]] && ok=0
      fi
      if [ $ok -eq 0 ]; then
        echo "$file includes \"$target\", which $folder may not include"
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(if [ -f "$folder" ]; then echo "$folder"; else
             find "$folder" -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort; fi)
}

public="platform/ solbrin/ recordtext/"
check ui/core ui/core/ $public
check ui/widgets ui/widgets/ ui/core/ $public
check ui/map ui/map/ ui/widgets/ ui/core/ $public
explorer_outside="ui/ $public"
check explorer/include explorer/include/
check explorer/core explorer/core/ $explorer_outside
check explorer/play explorer/play/ explorer/core/ $explorer_outside
check explorer/source explorer/source/ explorer/play/ explorer/core/ $explorer_outside
check explorer/backup explorer/backup/ explorer/core/ $explorer_outside
check explorer/pages explorer/pages/ explorer/backup/ explorer/source/ explorer/play/ explorer/core/ $explorer_outside
check explorer/main explorer/main/ explorer/pages/ explorer/backup/ explorer/source/ explorer/play/ explorer/core/ \
  $explorer_outside
check explorer/app explorer/ mirketdll/ $explorer_outside
client_outside="ui/ mirketdll/ $public"
check client/shell client/shell/ $client_outside
check client/devices client/devices/ client/shell/ $client_outside
check client/live client/live/ client/devices/ client/shell/ $client_outside
check client/map client/map/ client/devices/ client/shell/ $client_outside
check client/remote client/remote/ client/devices/ client/shell/ $client_outside
check client/settings client/settings/ client/devices/ client/shell/ $client_outside
check client/panes client/panes/ client/devices/ client/shell/ $client_outside
check client/unreached client/unreached/ client/live/ client/map/ client/remote/ client/settings/ client/panes/ \
  client/devices/ client/shell/ $client_outside
check client/app client/ $client_outside

# The device library's folders. Every folder may include the public headers
# (solbrin/, recordtext/), the queue library and the platform.
sdk_outside="solbrin/ recordtext/ pondrel/ platform/"
check sdk/include sdk/include/ $sdk_outside
check sdk/util sdk/util/ $sdk_outside
check sdk/frame sdk/frame/ sdk/util/ generated/ $sdk_outside
check sdk/media sdk/media/ sdk/util/ $sdk_outside
check sdk/player sdk/player/ sdk/media/ sdk/util/ $sdk_outside
check sdk/netTransfer sdk/netTransfer/ sdk/frame/ sdk/util/ $sdk_outside
check sdk/relay sdk/relay/ sdk/netTransfer/ sdk/frame/ sdk/util/ $sdk_outside
check sdk/record sdk/record/ sdk/frame/ sdk/util/ $sdk_outside
check sdk/device sdk/device/ sdk/player/ sdk/record/ sdk/netTransfer/ sdk/relay/ sdk/frame/ sdk/util/ \
  $sdk_outside
check sdk/SdkLayers.cpp sdk/ $sdk_outside
check queue queue/ pondrel/
check platform platform/

# Every folder of the device library is one of those above, and the layer
# table is the one source at the top of sdk/.
for file in sdk/*; do
  case $file in
    sdk/include | sdk/util | sdk/frame | sdk/media | sdk/player | sdk/netTransfer | sdk/relay | sdk/record | \
      sdk/device | sdk/SdkLayers.cpp | sdk/CMakeLists.txt | sdk/solbrin.map) ;;
    *) echo "$file is not in the device library's folder order of this check"; status=1 ;;
  esac
done

# Every source of the kit is in one of its libraries' folders above.
for file in ui/*; do
  case $file in
    ui/core | ui/widgets | ui/map | ui/CMakeLists.txt) ;;
    *) echo "$file is in none of the wx kit's library folders of this check"; status=1 ;;
  esac
done

# Every folder of the explorer is one of those above.
for folder in explorer/*/; do
  case ${folder%/} in
    explorer/include | explorer/core | explorer/play | explorer/source | explorer/backup | explorer/pages | \
      explorer/main | explorer/app) ;;
    *) echo "${folder%/} is not in the explorer's folder order of this check"; status=1 ;;
  esac
done

# Every folder of the client is one of those above.
for folder in client/*/; do
  case ${folder%/} in
    client/shell | client/devices | client/live | client/map | client/remote | client/settings | client/panes | \
      client/unreached | client/app) ;;
    *) echo "${folder%/} is not in the client's folder order of this check"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "include arrows ok"
exit $status
