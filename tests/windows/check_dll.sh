#!/usr/bin/env bash
# Checks rk.dll: it exports exactly the names of rk.def, undecorated, and
# imports only DLLs of the system.
#   check_dll.sh OBJDUMP rk.dll rk.def
set -euo pipefail
objdump=$1 dll=$2 def=$3
dump=$("$objdump" -p "$dll")
exported=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
           sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(sed -n 's/^  \(RK_[A-Za-z]*\)$/\1/p' "$def" | sort)
if [ "$exported" != "$expected" ] || [ "$(wc -l <<<"$expected")" -ne 16 ]; then
  echo "exports differ from rk.def:"
  diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi
system='^(KERNEL32|USER32|COMCTL32|GDI32|ADVAPI32|msvcrt)\.dll$'
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
if grep -viE "$system" <<<"$imports"; then
  echo "imports a DLL that is not the system's"
  exit 1
fi
echo "16 exports:" $exported
echo "imports:" $imports
