# Project files, the channel table and the measurement model (a library of their own, see
# project_library.cmake), linked into the application.
include(${CMAKE_CURRENT_LIST_DIR}/project_library.cmake)
target_link_libraries(vorn207_core PUBLIC vorn207_project)
