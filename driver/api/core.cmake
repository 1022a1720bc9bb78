target_sources(usbqm207_impl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/enumerate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_registry.cpp)
