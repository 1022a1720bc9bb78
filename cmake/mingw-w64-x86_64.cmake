# Toolchain: 64-bit Windows (x86_64) with Debian's mingw-w64.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(QM207_MINGW_TRIPLE x86_64-w64-mingw32)
set(QM207_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
