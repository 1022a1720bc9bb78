#!/usr/bin/env bash
# staged_install_test.sh BUILD_DIR
#
# Installs the built project into a staging directory (DESTDIR, another prefix), checks what
# an installation holds, builds the consumer programs against the staged tree through
# pkg-config and through the CMake package, and runs one against a simulated unit on loopback.
# KEEP_WORK=1 keeps the work folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)

. "$here/test_support.sh"

prefix=/opt/qm207
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$work/install.log"
tree=$stage$prefix
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

# What an installation holds.
for path in "$libdir/libUsbQm207.so.1.0.0" "$libdir/libUsbQm207.so.1" "$libdir/libUsbQm207.so" \
  include/UsbQm207.h "$libdir/pkgconfig/usbqm207.pc" \
  "$libdir/cmake/UsbQm207/UsbQm207Config.cmake" \
  "$libdir/cmake/UsbQm207/UsbQm207ConfigVersion.cmake" \
  "$libdir/cmake/UsbQm207/UsbQm207Targets.cmake" \
  bin/qm207-sim lib/udev/rules.d/70-qm207.rules; do
  [ -e "$tree/$path" ] || fail "$path is not installed"
done
if [ -e "$build/app/vorn207" ]; then
  for path in bin/vorn207 share/applications/vorn207.desktop \
    share/icons/hicolor/scalable/apps/vorn207.svg; do
    [ -e "$tree/$path" ] || fail "$path is not installed"
  done
fi
[ "$(readlink "$tree/$libdir/libUsbQm207.so")" = libUsbQm207.so.1 ] || fail "wrong .so link"
[ "$(readlink "$tree/$libdir/libUsbQm207.so.1")" = libUsbQm207.so.1.0.0 ] || fail "wrong .so.1 link"
[[ "$(readelf -d "$tree/$libdir/libUsbQm207.so.1.0.0")" == *"(SONAME)"*"[libUsbQm207.so.1]"* ]] ||
  fail "SONAME is not libUsbQm207.so.1"
exports=$(nm -D --defined-only "$tree/$libdir/libUsbQm207.so.1.0.0" | awk '{print $3}' | sort | tr '\n' ' ')
expected="UsbQm207ApplyFix UsbQm207CloseUnit UsbQm207Enumerate UsbQm207GetUnitInfo \
UsbQm207GetValue UsbQm207IpDetails UsbQm207OpenUnit UsbQm207OpenUnitViaIp UsbQm207SetChannel \
UsbQm207SetMains "
[ "$exports" = "$expected" ] || fail "the library exports: $exports"
# Every installed program has its manual page.
for program in "$tree"/bin/*; do
  name=$(basename "$program")
  [ -e "$tree/share/man/man1/$name.1.gz" ] || fail "no manual page for $name"
  man --warnings -l "$tree/share/man/man1/$name.1.gz" 2>&1 >/dev/null | grep . &&
    fail "manual page of $name has warnings"
done
# Nothing installed may point back into the build tree or the staging directory.
if grep -rIl -e "$build" -e "$root" -e "$stage" "$tree"; then
  fail "installed text files name the build tree or the staging directory"
fi

# The consumers, once through pkg-config with plain compiler commands ...
mkdir "$work/pc"
export PKG_CONFIG_LIBDIR=$tree/$libdir/pkgconfig PKG_CONFIG_PATH=
[ "$(pkg-config --modversion usbqm207)" = 1.0.0 ] || fail "pkg-config version"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -pedantic-errors -o "$work/pc/list_and_open" \
  "$here/consumer/list_and_open.c" $(pkg-config --cflags --libs usbqm207)
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -Werror -pedantic-errors -o "$work/pc/print_version" \
  "$here/consumer/print_version.cpp" $(pkg-config --cflags --libs usbqm207)
# ... and once through the CMake package.
cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$tree" \
  -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" || { cat "$work/cmake.log"; fail "configure"; }
cmake --build "$work/cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; fail "build"; }
grep -q "UsbQm207_DIR:PATH=$tree/$libdir/cmake/UsbQm207" "$work/cmake/CMakeCache.txt" ||
  fail "find_package found another UsbQm207"

# Each loads the staged library (the pkg-config builds through LD_LIBRARY_PATH, the CMake
# builds through the path CMake records).
for program in "$work/cmake/list_and_open" "$work/cmake/print_version"; do
  [[ "$(ldd "$program")" == *"libUsbQm207.so.1 => $tree/$libdir/"* ]] || fail "$program loads another library"
  [ "$("$program")" = "library 1.0.0" ] || fail "$program printed the wrong version"
done
for program in "$work/pc/list_and_open" "$work/pc/print_version"; do
  [ "$(LD_LIBRARY_PATH=$tree/$libdir "$program")" = "library 1.0.0" ] ||
    fail "$program printed the wrong version"
done

# One lists and opens a simulated unit, run by the staged simulator.
start_simulated_unit "$tree/bin/qm207-sim" "$work/sim.out"
LD_LIBRARY_PATH=$tree/$libdir timeout 30 "$work/pc/list_and_open" --open >"$work/open.out" ||
  { cat "$work/open.out"; fail "list_and_open --open"; }
grep -qx "listed IP:$unit_serial\[$unit:\]" "$work/open.out" || { cat "$work/open.out"; fail "listing"; }
grep -qx "opened $unit_serial" "$work/open.out" || { cat "$work/open.out"; fail "open"; }
echo "staged install: OK"
