# Application shell: start-up, main window, shared state, unit connection.
target_sources(vorn207_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_text.cpp)
