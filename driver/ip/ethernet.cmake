target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/announcement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ethernet_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ethernet_timing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operation_manager_ip.cpp)
