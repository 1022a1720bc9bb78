# UsbQm207.dll: the layers of usbqm207_impl, the Windows entry point, the version resource
# and the exports of a module-definition file. 32-bit builds export each stdcall function
# under its plain and its decorated name; their import library binds host programs to the
# plain names.
enable_language(RC)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_qm207_def ${CMAKE_CURRENT_LIST_DIR}/UsbQm207-i686.def)
else()
  set(_qm207_def ${CMAKE_CURRENT_LIST_DIR}/UsbQm207-x86_64.def)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/UsbQm207.rc.in ${CMAKE_CURRENT_BINARY_DIR}/UsbQm207.rc
               @ONLY)

add_library(UsbQm207 SHARED
  ${CMAKE_CURRENT_LIST_DIR}/library_entry.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/UsbQm207.rc
  ${_qm207_def})
target_link_libraries(UsbQm207 PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,usbqm207_impl>")
target_include_directories(UsbQm207 PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../../include)
set_target_properties(UsbQm207 PROPERTIES PREFIX "" LINK_DEPENDS ${_qm207_def})

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The linker's import library would bind a caller's "UsbQm207OpenUnit@8" to nothing: the
  # DLL exports that function as "UsbQm207OpenUnit" and "_UsbQm207OpenUnit@8". dlltool makes
  # one that binds the compiler's stdcall names to the plain exports.
  file(STRINGS ${_qm207_def} _qm207_aliases REGEX "^  UsbQm207[A-Za-z]+ = ")
  set(_qm207_imports "LIBRARY UsbQm207.dll\nEXPORTS\n")
  foreach(line IN LISTS _qm207_aliases)
    string(REGEX REPLACE "^.* = " "" decorated "${line}")
    string(APPEND _qm207_imports "  ${decorated}\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/UsbQm207-imports.def "${_qm207_imports}")
  add_custom_command(TARGET UsbQm207 POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${CMAKE_CURRENT_BINARY_DIR}/UsbQm207-imports.def
            -D UsbQm207.dll -l $<TARGET_LINKER_FILE:UsbQm207>
    VERBATIM)
endif()
