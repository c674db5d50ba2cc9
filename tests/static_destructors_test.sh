#!/usr/bin/env bash
# The device library's threads may run while a process ends, so neither it
# nor the queue library keeps a static object with a destructor
# (platform/Immortal.h): checks that no code of the shared libraries given
# registers one with __cxa_atexit. The one allowed caller is atexit itself
# (the device library's stop at process exit).
set -euo pipefail
for library in "$@"; do
  callers=$(objdump -d --no-show-raw-insn "$library" |
    awk '/^[0-9a-f]+ <.*>:$/ {fn = $2} /(call|jmp)[^<]*<__cxa_atexit@plt>/ {print fn}' |
    grep -v '^<atexit>:$' | sort -u || true)
  if [ -n "$callers" ]; then
    echo "static destructors registered in $(basename "$library") by:"
    echo "$callers" | sed 's/^<//; s/>:$//' | c++filt
    exit 1
  fi
done
echo "no static destructors"
