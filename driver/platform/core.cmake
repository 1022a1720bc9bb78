target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/library_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/os_version.cpp)
