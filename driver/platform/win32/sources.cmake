# The Windows twin of this layer: the files without an operating-system call are shared with
# the POSIX build, the rest is written on Win32 and Winsock 2.
target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../deadline_scope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../debug_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ipv4_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../network_overrides.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_file_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/named_mutex_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/os_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udp_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wake_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/winsock_startup.cpp)
target_compile_definitions(usbqm207_impl PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
target_link_libraries(usbqm207_impl PUBLIC ws2_32 version)
