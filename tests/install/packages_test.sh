#!/usr/bin/env bash
# packages_test.sh PACKAGE_DIR
#
# Checks the Debian packages that scripts/package.sh made: their names, contents and
# dependencies (dpkg-deb), that no file belongs to two of them, that they work installed
# (unpacked into a scratch root, the installed tool lists a simulated unit on loopback with
# the installed library), and that lintian reports no error. KEEP_WORK=1 keeps the work folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cd "$1" && pwd)

# The installed tool's command lines, run in turn: together they print the library version
# and list the units.
installed_tool_commands=("qm207 --version" "qm207 list --ethernet")

. "$here/test_support.sh"

deb_of() {
  local found=("$packages/$1"_*.deb)
  [ -f "${found[0]}" ] || fail "no package $1 in $packages"
  echo "${found[0]}"
}

# Package | files it must hold (extended regular expressions, space-separated) | dependencies it
# must declare (semicolon-separated).
# The run-time object and the udev rule go apart from what a programmer needs; programs go
# apart from the library; system dependencies come from dpkg-shlibdeps.
checks=(
  "libusbqm207-1|/usr/lib/(.*/)?libUsbQm207\.so\.1\.0\.0$ /usr/lib/(.*/)?libUsbQm207\.so\.1 -> /usr/lib/udev/rules\.d/70-qm207\.rules$ /usr/share/doc/libusbqm207-1/copyright$|libc6;libstdc\+\+6"
  "libusbqm207-dev|/usr/include/UsbQm207\.h$ /usr/lib/(.*/)?libUsbQm207\.so -> /pkgconfig/usbqm207\.pc$ /cmake/UsbQm207/UsbQm207Config\.cmake$ /cmake/UsbQm207/UsbQm207ConfigVersion\.cmake$ /cmake/UsbQm207/UsbQm207Targets\.cmake$|libusbqm207-1 \(= 1\.0\.0\)"
  "qm207-tools|/usr/bin/qm207$ /usr/share/man/man1/qm207\.1\.gz$ /usr/bin/qm207-sim$ /usr/share/man/man1/qm207-sim\.1\.gz$|libusbqm207-1 \(= 1\.0\.0\);libc6"
  "vorn207|/usr/bin/vorn207$ /usr/share/applications/vorn207\.desktop$ /usr/share/icons/hicolor/scalable/apps/vorn207\.svg$ /usr/share/man/man1/vorn207\.1\.gz$|libusbqm207-1 \(= 1\.0\.0\);libqt6widgets6;libqt6charts6"
)
for check in "${checks[@]}"; do
  IFS='|' read -r name files depends <<<"$check"
  deb=$(deb_of "$name")
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not $name"
  dpkg-deb -c "$deb" >"$work/$name.list"
  for file in $files; do
    grep -Eq -- "$file" "$work/$name.list" || fail "$name lacks $file"
  done
  declared=$(dpkg-deb -f "$deb" Depends)
  IFS=';' read -r -a dependencies <<<"$depends"
  for dependency in "${dependencies[@]}"; do
    grep -Eq "(^|, )$dependency( |,|$)" <<<"$declared" || fail "$name does not depend on $dependency: $declared"
  done
done
# Each program comes with its manual page.
for list in "$work"/*.list; do
  for program in $(awk '$6 ~ "^\\./usr/bin/" {sub(".*/", "", $6); print $6}' "$list"); do
    grep -q "/usr/share/man/man1/$program\.1\.gz$" "$list" || fail "$(basename "$list" .list) has no manual page for $program"
  done
done
# The library's package tells dpkg-shlibdeps of programs built on it which package to depend on.
dpkg-deb --ctrl-tarfile "$(deb_of libusbqm207-1)" | tar -xO ./shlibs >"$work/shlibs"
grep -Eq '^libUsbQm207 1 libusbqm207-1 ' "$work/shlibs" || fail "libusbqm207-1 has no shlibs entry"
# Only the development package holds the header; only the library's holds the object.
grep -q 'UsbQm207\.h$' "$work/libusbqm207-1.list" && fail "the run-time package holds the header"
grep -q 'libUsbQm207\.so\.1\.0\.0$' "$work/libusbqm207-dev.list" && fail "the development package holds the object"
# No file belongs to two packages (dpkg would refuse the second).
cat "$work"/*.list | awk '$1 !~ /^d/ {print $6}' | sort | uniq -d >"$work/shared"
[ ! -s "$work/shared" ] || fail "files in two packages: $(cat "$work/shared")"

# Installed: every package unpacked into a scratch root.
scratch=$work/root
for deb in "$packages"/*.deb; do dpkg-deb -x "$deb" "$scratch"; done
library=$(dirname "$(find "$scratch/usr/lib" -name libUsbQm207.so.1)")
export LD_LIBRARY_PATH=$library
tool_program=${installed_tool_commands[0]%% *}
[[ "$(ldd "$scratch/usr/bin/$tool_program")" == *"libUsbQm207.so.1 => $library/"* ]] ||
  fail "$tool_program does not load the installed library"
[ "$(PKG_CONFIG_LIBDIR=$library/pkgconfig pkg-config --variable=libdir usbqm207)" -ef "$library" ] ||
  fail "the installed pkg-config file does not name the installed library's folder"

start_simulated_unit "$scratch/usr/bin/qm207-sim" "$work/sim.out"
for command in "${installed_tool_commands[@]}"; do
  read -r -a words <<<"$command"
  timeout 30 "$scratch/usr/bin/${words[0]}" "${words[@]:1}" >>"$work/tool.out" ||
    { cat "$work/tool.out"; fail "$command"; }
done
stop_simulated_unit
grep -q '1\.0\.0' "$work/tool.out" || { cat "$work/tool.out"; fail "no library version printed"; }
grep -q "^ethernet *$unit_serial *$unit\$" "$work/tool.out" || { cat "$work/tool.out"; fail "the simulated unit is not listed"; }

# lintian: errors fail the test; its other findings are shown.
lintian --fail-on error --tag-display-limit 0 "$packages"/*.deb || fail "lintian reports errors"
echo "packages: OK"
