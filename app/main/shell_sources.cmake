# Application shell: start-up, main window, shared state, unit connection.
target_sources(vorn207_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatted_axis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prog_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_translations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/question_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quit_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_connection.cpp)
