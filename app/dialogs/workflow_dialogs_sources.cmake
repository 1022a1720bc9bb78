# The workflow's dialogs: channel settings, measurement time, project information.
target_sources(vorn207_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/channel_setting.h
  ${CMAKE_CURRENT_LIST_DIR}/channel_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_czas.h
  ${CMAKE_CURRENT_LIST_DIR}/form_czas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prog_info_form.h
  ${CMAKE_CURRENT_LIST_DIR}/prog_info_form.cpp)
