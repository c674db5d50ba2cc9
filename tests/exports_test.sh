#!/usr/bin/env bash
# Checks the dynamic symbol tables of the shared libraries.
set -euo pipefail
pondrel=$1 solbrin=$2 solbrin_list=$3 solbrin_map=$4 mirketdll=${5:-}
defined() { nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u; }

expected_pondrel=$(printf '%s\n' DP q_close q_dequeue q_enqueue q_getnum q_open q_remove q_walk \
  ub_CreateMutex ub_DestroyMutex ub_mutexP ub_mutexP_timeout ub_mutexV \
  ub_pthread_mutex_destroy ub_pthread_mutex_init ub_pthread_mutex_lock ub_pthread_mutex_unlock | sort)
actual_pondrel=$(defined "$pondrel")
if [ "$actual_pondrel" != "$expected_pondrel" ]; then
  echo "libpondrel exports differ:"; diff <(echo "$expected_pondrel") <(echo "$actual_pondrel") || true; exit 1
fi

# The device library: exactly the interface's 101 exports (the list beside
# its test, tests/sdk/solbrin_exports.txt) and this platform's four
# additions, and its version script names the same.
platform_additions="NET_DVR_GetShareBackend NET_DVR_RegisterVideoTarget NET_DVR_UnregisterVideoTarget
  NET_DVR_VideoTargetChanged"
expected_solbrin=$( (grep -v '^ *$' "$solbrin_list"; printf '%s\n' $platform_additions) | sort)
[ "$(echo "$expected_solbrin" | wc -l)" -eq 105 ] || { echo "the export list does not hold 101 names"; exit 1; }
actual_solbrin=$(defined "$solbrin")
if [ "$actual_solbrin" != "$expected_solbrin" ]; then
  echo "libsolbrin exports differ:"; diff <(echo "$expected_solbrin") <(echo "$actual_solbrin") || true; exit 1
fi
mapped_solbrin=$(grep -oE '^ *NET_DVR_[A-Za-z0-9_]+;' "$solbrin_map" | tr -d ' ;' | sort)
if [ "$mapped_solbrin" != "$expected_solbrin" ]; then
  echo "the version script differs:"; diff <(echo "$expected_solbrin") <(echo "$mapped_solbrin") || true; exit 1
fi

# The explorer: its nine entry points.
if [ -n "$mirketdll" ]; then
  expected_mirketdll=$(printf 'MIRKETDLL_%s\n' Init MoveWindow OpenDirectory OpenSingleFile ResizeWindow \
    SaveAsCurrentFile SetFocus ShowWindow UnInit | sort)
  actual_mirketdll=$(defined "$mirketdll")
  if [ "$actual_mirketdll" != "$expected_mirketdll" ]; then
    echo "libmirketdll exports differ:"; diff <(echo "$expected_mirketdll") <(echo "$actual_mirketdll") || true; exit 1
  fi
fi
echo "exports ok"
