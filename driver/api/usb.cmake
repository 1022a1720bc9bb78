target_sources(usbqm207_impl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/open_usb.cpp)
