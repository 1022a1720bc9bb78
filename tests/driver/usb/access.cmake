# USB access: identity, locks, both back-ends against the simulated unit, endpoints.
add_executable(usb_unit_holder ${CMAKE_CURRENT_LIST_DIR}/usb_unit_holder.cpp)
target_link_libraries(usb_unit_holder PRIVATE usbqm207_impl)

set(QM207_USB_ACCESS_DEFINITIONS
  QM207_TEST_LIBUSB="$<TARGET_FILE:qm207_test_libusb>"
  QM207_TEST_LIBUSB_WITHOUT_CLEAR_HALT="$<TARGET_FILE:qm207_test_libusb_without_clear_halt>"
  QM207_USB_UNIT_HOLDER="$<TARGET_FILE:usb_unit_holder>")

qm207_add_test(NAME usb_identity_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_identity_test.cpp
  LIBS usbqm207_impl LABELS driver)
qm207_add_test(NAME usb_lock_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lock_file_test.cpp
  LIBS usbqm207_impl LABELS driver)
qm207_add_test(NAME usb_kernel_driver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernel_driver_backend_test.cpp
  LIBS usbqm207_impl qm207_sim_usb LABELS driver threaded TIMEOUT 120)
qm207_add_test(NAME usb_libusb_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/libusb_backend_test.cpp
  LIBS usbqm207_impl qm207_sim_usb LABELS driver threaded TIMEOUT 120)
qm207_add_test(NAME usb_sim_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_program_test.cpp
  LIBS usbqm207_impl qm207_sim_usb LABELS driver threaded)
foreach(test usb_lock_file_test usb_kernel_driver_test usb_libusb_test usb_sim_program_test)
  target_compile_definitions(${test} PRIVATE ${QM207_USB_ACCESS_DEFINITIONS})
  add_dependencies(${test} usb_unit_holder qm207_test_libusb qm207_test_libusb_without_clear_halt)
endforeach()
