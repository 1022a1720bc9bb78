target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/deadline_scope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lock_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unix_socket.cpp)
