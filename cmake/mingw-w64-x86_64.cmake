# Cross-builds a native 64-bit Windows console program with Debian's mingw-w64, and runs what it
# builds (tests included) under Wine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SEMICSV_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix variants give std::thread and std::mutex.
set(CMAKE_C_COMPILER ${SEMICSV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SEMICSV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SEMICSV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SEMICSV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in (libstdc++, libgcc, winpthread): the program runs alone, with no DLL
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
