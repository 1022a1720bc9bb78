#!/bin/sh
# The library's folders are layers that only call down: api over the two transports (ip,
# usb), both over device, everything over platform. A quoted include that reaches up or
# across is reported with its file and line.
set -eu
driver=$1
allowed() {
  case $1 in
    platform) echo "platform" ;;
    device) echo "device platform" ;;
    ip) echo "ip device platform" ;;
    usb) echo "usb device platform" ;;
    api) echo "api ip usb device platform" ;;
  esac
}
bad=0
for layer in platform device ip usb api; do
  for file in "$driver/$layer"/*.h "$driver/$layer"/*.cpp; do
    [ -f "$file" ] || continue
    grep -n '^#include "[a-z_]*/' "$file" | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "\([a-z_]*\)\/.*/\1/')
      case " $(allowed "$layer") " in
        *" $target "*) ;;
        *) echo "${file#"$driver"/}:$line reaches from $layer into $target" ;;
      esac
    done
  done
done > "${TMPDIR:-/tmp}/qm207-layers.$$"
if [ -s "${TMPDIR:-/tmp}/qm207-layers.$$" ]; then
  cat "${TMPDIR:-/tmp}/qm207-layers.$$"
  bad=1
fi
rm -f "${TMPDIR:-/tmp}/qm207-layers.$$"
[ "$bad" -eq 0 ] && echo "every include calls down"
exit "$bad"
