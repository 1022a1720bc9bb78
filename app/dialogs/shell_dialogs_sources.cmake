# Login and the small windows (splash, panel, about, message) of the application shell.
target_sources(vorn207_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logo_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_ch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_placement.cpp)
