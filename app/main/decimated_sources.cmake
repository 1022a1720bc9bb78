# The charts' reduced view of the measurement model.
target_sources(vorn207_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/decimated_series.h
  ${CMAKE_CURRENT_LIST_DIR}/decimated_series.cpp)
