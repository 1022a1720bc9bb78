# Cross-compiling for Windows with Debian's mingw-w64; included by the per-architecture
# toolchain files, which set QM207_MINGW_TRIPLE first.
#
# The POSIX thread variant of the compilers provides std::thread and std::mutex. Everything
# the compiler's run time needs is linked in statically, so UsbQm207.dll and the test programs
# depend on system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QM207_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${QM207_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM207_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QM207_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${QM207_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${QM207_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
