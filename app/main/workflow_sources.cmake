# The measurement workflow: the acquisition tick, the project commands and the hooks that plug
# the workflow's windows into the shell.
target_sources(vorn207_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/acquisition.h
  ${CMAKE_CURRENT_LIST_DIR}/acquisition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_commands.h
  ${CMAKE_CURRENT_LIST_DIR}/project_commands.cpp)
