# Cross-builds for Linux on aarch64 with Debian's g++-aarch64-linux-gnu, and runs what it builds
# (tests included) under qemu-user, with the target's libraries from Debian's cross packages.
#   cmake -S . -B build-X -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SEMICSV_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${SEMICSV_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${SEMICSV_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${SEMICSV_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64;-L;/usr/${SEMICSV_CROSS_PREFIX})
