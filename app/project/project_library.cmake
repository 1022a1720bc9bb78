# vorn207_project: project files, the channel table and the measurement model. Needs only QtCore
# and the C library's iconv, so the file tests and the reader's fuzz target also build where the
# application (Widgets, Charts) is not built. Included by sources.cmake, tests/app/project and
# fuzz/; defined once.
include_guard(GLOBAL)
find_package(Qt6 REQUIRED COMPONENTS Core)

set(VORN207_PROJECT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORN207_PROJECT_SOURCES
  ${VORN207_PROJECT_DIR}/cp1250_text.cpp
  ${VORN207_PROJECT_DIR}/measurement_data.cpp
  ${VORN207_PROJECT_DIR}/project_file.cpp
  CACHE INTERNAL "Sources of vorn207_project")
set(VORN207_APP_INCLUDE_DIR ${VORN207_PROJECT_DIR}/.. CACHE INTERNAL "Include root of the app")

add_library(vorn207_project STATIC ${VORN207_PROJECT_SOURCES})
target_include_directories(vorn207_project PUBLIC ${VORN207_APP_INCLUDE_DIR})
target_link_libraries(vorn207_project PUBLIC Qt6::Core)
