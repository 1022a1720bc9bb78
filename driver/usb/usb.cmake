# USB access: identity, opened-unit lists, the two back-ends, endpoints, searches.
target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kernel_driver_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opened_unit_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_device_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vorn_endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vorn_usb_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_usb_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_usb_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_usb_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/winusb_delay_load.cpp)

# The udev rule that lets the logged-in user reach units through libusb.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/70-qm207.rules DESTINATION lib/udev/rules.d)
