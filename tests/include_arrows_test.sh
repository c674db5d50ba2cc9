#!/usr/bin/env bash
# Checks the includes of the client, the shared wx kit and the explorer
# against the arrows allowed between them:
#   client  -> ui, platform, solbrin (the device library's public header),
#              recordtext (the record-text library), mirketdll (the
#              explorer's public header)
#   explorer -> ui, platform, solbrin, recordtext
#   ui      -> platform, solbrin, recordtext
# and, inside the client, the order of its folders: app/ above the features,
# live/, map/, remote/ and settings/ above devices/, everything above shell/
# (a folder includes only itself and the folders below it). The device library's
# internals (sdk/...) are reached by nobody here.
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
      fi
      if [ $ok -eq 0 ]; then
        echo "$file includes \"$target\", which $folder may not include"
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$folder" -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort)
}

public="platform/ solbrin/ recordtext/"
check ui ui/ $public
check explorer explorer/ mirketdll/ ui/ $public
client_outside="ui/ mirketdll/ $public"
check client/shell client/shell/ $client_outside
check client/devices client/devices/ client/shell/ $client_outside
check client/live client/live/ client/devices/ client/shell/ $client_outside
check client/map client/map/ client/devices/ client/shell/ $client_outside
check client/remote client/remote/ client/devices/ client/shell/ $client_outside
check client/settings client/settings/ client/devices/ client/shell/ $client_outside
check client/app client/ $client_outside

# Every folder of the client is one of those above.
for folder in client/*/; do
  case ${folder%/} in
    client/shell | client/devices | client/live | client/map | client/remote | client/settings | client/app) ;;
    *) echo "${folder%/} is not in the client's folder order of this check"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "include arrows ok"
exit $status
