#!/usr/bin/env bash
# Checks the dynamic symbol tables of the shared libraries.
set -euo pipefail
pondrel=$1 solbrin=$2 mirketdll=${3:-}
defined() { nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u; }

expected_pondrel=$(printf '%s\n' DP q_close q_dequeue q_enqueue q_getnum q_open q_remove q_walk \
  ub_CreateMutex ub_DestroyMutex ub_mutexP ub_mutexP_timeout ub_mutexV \
  ub_pthread_mutex_destroy ub_pthread_mutex_init ub_pthread_mutex_lock ub_pthread_mutex_unlock | sort)
actual_pondrel=$(defined "$pondrel")
if [ "$actual_pondrel" != "$expected_pondrel" ]; then
  echo "libpondrel exports differ:"; diff <(echo "$expected_pondrel") <(echo "$actual_pondrel") || true; exit 1
fi

others=$(defined "$solbrin" | grep -v '^NET_DVR_' || true)
if [ -n "$others" ]; then echo "libsolbrin exports names other than NET_DVR_: $others"; exit 1; fi
defined "$solbrin" | grep -qx NET_DVR_Init || { echo "libsolbrin lacks NET_DVR_Init"; exit 1; }

if [ -n "$mirketdll" ]; then
  others=$(defined "$mirketdll" | grep -v '^MIRKETDLL_' || true)
  if [ -n "$others" ]; then echo "libmirketdll exports names other than MIRKETDLL_: $others"; exit 1; fi
fi
echo "exports ok"
