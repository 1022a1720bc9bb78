# Tests of the USB measurement protocol, OpenUnit and the firmware download (owner: protocol).

# The synthetic firmware image the simulated unit accepts, made by the repository's script.
set(QM207_TEST_FIRMWARE ${CMAKE_CURRENT_BINARY_DIR}/test_firmware.hex)
add_custom_command(OUTPUT ${QM207_TEST_FIRMWARE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QM207_TEST_FIRMWARE} -P ${PROJECT_SOURCE_DIR}/scripts/make_test_firmware.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make_test_firmware.cmake
  COMMENT "Writing the synthetic test firmware image")
add_custom_target(qm207_test_firmware DEPENDS ${QM207_TEST_FIRMWARE})

qm207_add_test(NAME usb_firmware_image_test SOURCES firmware_image_test.cpp
  LIBS usbqm207_impl LABELS driver)
add_dependencies(usb_firmware_image_test qm207_test_firmware)
target_compile_definitions(usb_firmware_image_test PRIVATE
  QM207_TEST_FIRMWARE="${QM207_TEST_FIRMWARE}")
