# Test helpers shared by every test folder.
#
# qm207_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [LABELS driver threaded ...] [TIMEOUT s])
# Builds one GoogleTest executable and registers it with CTest.
# Labels: "driver" tests run again under ASan+UBSan, "threaded" tests under TSan,
# "app" tests need Qt and never run in sanitizer builds.
enable_testing()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

function(qm207_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Qm207Subdirectories.cmake)
