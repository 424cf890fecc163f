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

# Wine's 64-bit loader: wine64 on Debian 12 and 13, plain wine where a later release has folded
# the two together. Found by full path in Wine's own folder first, so no other program of that
# name on the PATH can stand in for it.
find_program(SEMICSV_WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SEMICSV_WINE_LOADER NAMES wine64 wine PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT SEMICSV_WINE_LOADER)
  set(SEMICSV_WINE_LOADER /usr/lib/wine/wine64)  # named in the error that the test setup gives
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${SEMICSV_WINE_LOADER})
