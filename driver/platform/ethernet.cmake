target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/debug_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipv4_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_overrides.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udp_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wake_event.cpp)
