#!/usr/bin/env bash
# check_exports.sh DLL i686|x86_64
# Checks the export table of a Windows build of UsbQm207.dll (objdump -p): exactly the ten
# functions under their plain names; in the 32-bit DLL also under their stdcall decorated
# names with the right byte counts, each at the same address as its plain name. The DLL may
# import system DLLs only.
set -euo pipefail
dll=$1 arch=$2
[ "$arch" = i686 ] && objdump=i686-w64-mingw32-objdump
[ "$arch" = x86_64 ] && objdump=x86_64-w64-mingw32-objdump
dump=$("$objdump" -p "$dll")

# The functions and the bytes of their arguments on 32-bit Windows.
functions="OpenUnit:8 OpenUnitViaIp:12 CloseUnit:4 GetUnitInfo:20 SetChannel:16 SetMains:8
GetValue:16 Enumerate:12 IpDetails:24 ApplyFix:8"
expected=()
for entry in $functions; do
  name=UsbQm207${entry%%:*}
  expected+=("$name")
  [ "$arch" = i686 ] && expected+=("_${name}@${entry##*:}")
done

# "[ n] name" lines of the name table; n indexes the export address table.
names=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
rvas=$(printf '%s\n' "$dump" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/s/^\s*\[ *\([0-9]*\)\] +base\[ *[0-9]*\] *\([0-9a-f]*\) .*/\1 \2/p')
rva_of() {
  local index
  index=$(printf '%s\n' "$names" | awk -v n="$1" '$2 == n { print $1 }')
  printf '%s\n' "$rvas" | awk -v i="$index" '$1 == i { print $2 }'
}

bad=0
actual=$(printf '%s\n' "$names" | awk '{ print $2 }' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  echo "$dll: exports differ from the expected ones:"
  diff <(printf '%s\n' "$wanted") <(printf '%s\n' "$actual") || true
  bad=1
fi
if [ "$arch" = i686 ]; then
  for entry in $functions; do
    name=UsbQm207${entry%%:*}
    plain=$(rva_of "$name")
    decorated=$(rva_of "_${name}@${entry##*:}")
    if [ -z "$plain" ] || [ "$plain" != "$decorated" ]; then
      echo "$dll: $name at '$plain' but _${name}@${entry##*:} at '$decorated'"
      bad=1
    fi
  done
fi
imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
for import in $imports; do
  case $import in
    KERNEL32.DLL | MSVCRT.DLL | WS2_32.DLL | VERSION.DLL | ADVAPI32.DLL) ;;
    *) echo "$dll: imports $import, which a Windows machine does not have"; bad=1 ;;
  esac
done
[ "$bad" -eq 0 ] && echo "$dll: $(printf '%s\n' "$names" | wc -l) exports as expected; imports:" $imports
exit "$bad"
