# Tests of the USB measurement protocol, OpenUnit and the firmware download (owner: protocol).

# The simulated USB unit with its programs. Until the simulator's USB component exists as a
# target, the tests build the unit model and its programs themselves.
if(TARGET qm207_sim_usb)
  add_library(qm207_sim_usb_for_protocol INTERFACE)
  target_link_libraries(qm207_sim_usb_for_protocol INTERFACE qm207_sim_usb)
else()
  add_library(qm207_sim_usb_for_protocol STATIC
    ${PROJECT_SOURCE_DIR}/sim/usb/sim_usb_unit.cpp
    ${PROJECT_SOURCE_DIR}/sim/usb/qm207_usb_behaviour.cpp)
  target_link_libraries(qm207_sim_usb_for_protocol PUBLIC qm207_sim)
endif()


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

# The simulated unit's USB programs on their own.
qm207_add_test(NAME usb_sim_behaviour_test SOURCES sim_usb_behaviour_test.cpp
  LIBS qm207_sim_usb_for_protocol LABELS driver threaded)
