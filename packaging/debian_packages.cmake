# The Debian packages, made by CPack from the install rules' components (scripts/package.sh).
# Run-time dependencies on system libraries are computed by dpkg-shlibdeps; those between our
# own packages come from the component dependencies, at the exact version built together.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qm207)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QM-207 software team")
set(CPACK_PACKAGE_CONTACT "QM-207 software team <qm207-software@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link the library of this build, which no installed package provides yet.
get_target_property(library_dir UsbQm207 BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${library_dir})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS lib)
set(CPACK_COMPONENT_TOOLS_DEPENDS lib)
set(CPACK_COMPONENT_VORN207_DEPENDS lib)

set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is refreshed by libc's trigger; the postinst applies the udev rule to a
# unit that is plugged in already.
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/libusbqm207-1/triggers
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/libusbqm207-1/postinst)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# USB units are reached through libusb, bound at run time: without it only networked units work.
set(CPACK_DEBIAN_LIB_PACKAGE_RECOMMENDS libusb-1.0-0)
set(CPACK_DEBIAN_LIB_DESCRIPTION "library for QM-207 data loggers
UsbQm207 finds, opens, configures, reads and closes QM-207 four-channel
precision data loggers (platinum thermometers, thermistors, resistances and
small voltages) on USB and on the local Ethernet network, through ten plain C
functions.
.
This package holds the shared library and the udev rule that gives the user at
the seat and the plugdev group access to units on USB.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "library for QM-207 data loggers - development files
UsbQm207 finds, opens, configures, reads and closes QM-207 four-channel
precision data loggers on USB and on the local Ethernet network, through ten
plain C functions.
.
This package holds the C header, the pkg-config file (usbqm207) and the CMake
package (find_package(UsbQm207), target UsbQm207::UsbQm207).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tools and simulator for QM-207 data loggers
Command-line tools that list the QM-207 data loggers the library can reach,
and qm207-sim, a simulated unit that plays QM-207 loggers on the loopback
network and on a stand-in USB bus, for trying software without hardware.")

set(CPACK_DEBIAN_VORN207_PACKAGE_SECTION science)
set(CPACK_DEBIAN_VORN207_DESCRIPTION "desktop application for QM-207 data loggers
Vorn207 connects to a networked QM-207 data logger, sets each channel's
measurement mode, records the four channels onto live charts, and saves and
reopens the runs as project files. Its texts are Polish and English.")

include(CPack)
