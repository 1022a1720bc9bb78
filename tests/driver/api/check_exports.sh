#!/bin/sh
# The shared library shows exactly the ten UsbQm207 functions; everything else is hidden.
set -eu
lib=$1
actual=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | sed 's/@.*//' | sort)
expected=$(printf '%s\n' UsbQm207ApplyFix UsbQm207CloseUnit UsbQm207Enumerate \
  UsbQm207GetUnitInfo UsbQm207GetValue UsbQm207IpDetails UsbQm207OpenUnit \
  UsbQm207OpenUnitViaIp UsbQm207SetChannel UsbQm207SetMains | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the ten functions:"
  printf '%s\n' "$actual" > "${TMPDIR:-/tmp}/qm207-exports.$$"
  printf '%s\n' "$expected" | diff - "${TMPDIR:-/tmp}/qm207-exports.$$" || true
  rm -f "${TMPDIR:-/tmp}/qm207-exports.$$"
  exit 1
fi
nm -D --defined-only "$lib" | grep -q ' T UsbQm207GetValue$' || { echo "not code"; exit 1; }
echo "ten exports, nothing else"
