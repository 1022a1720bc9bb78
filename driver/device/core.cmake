target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/conversion_packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eeprom_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operation_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qm207_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker_thread.cpp)
