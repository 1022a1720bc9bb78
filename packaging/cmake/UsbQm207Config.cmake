# find_package(UsbQm207 CONFIG): the imported target UsbQm207::UsbQm207 (library and header).
include("${CMAKE_CURRENT_LIST_DIR}/UsbQm207Targets.cmake")
