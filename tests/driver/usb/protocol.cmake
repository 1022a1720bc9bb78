# Tests of the USB measurement protocol, OpenUnit and the firmware download (owner: protocol).

# The synthetic firmware image the simulated unit accepts, made by the repository's script.
set(QM207_TEST_FIRMWARE ${CMAKE_CURRENT_BINARY_DIR}/test_firmware.hex)
add_custom_command(OUTPUT ${QM207_TEST_FIRMWARE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QM207_TEST_FIRMWARE} -P ${PROJECT_SOURCE_DIR}/scripts/make_test_firmware.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make_test_firmware.cmake
  COMMENT "Writing the synthetic test firmware image")
add_custom_target(qm207_test_firmware DEPENDS ${QM207_TEST_FIRMWARE})

qm207_add_test(NAME usb_firmware_image_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/firmware_image_test.cpp
  LIBS usbqm207_impl LABELS driver)
add_dependencies(usb_firmware_image_test qm207_test_firmware)
target_compile_definitions(usb_firmware_image_test PRIVATE
  QM207_TEST_FIRMWARE="${QM207_TEST_FIRMWARE}")

# The simulated unit's USB programs on their own.
qm207_add_test(NAME usb_sim_behaviour_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_usb_behaviour_test.cpp
  LIBS qm207_sim_usb LABELS driver threaded)

# End to end through both back-ends: the exports, the manager and the firmware download
# against simulated units.
foreach(test usb_open_test usb_firmware_download_test)
  qm207_add_test(NAME ${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS usbqm207_impl qm207_sim_usb LABELS driver threaded TIMEOUT 180)
  add_dependencies(${test} qm207_test_firmware qm207_test_libusb usb_unit_holder)
  target_compile_definitions(${test} PRIVATE
    QM207_TEST_FIRMWARE="${QM207_TEST_FIRMWARE}"
    QM207_TEST_LIBUSB="$<TARGET_FILE:qm207_test_libusb>"
    QM207_USB_UNIT_HOLDER="$<TARGET_FILE:usb_unit_holder>")
endforeach()
