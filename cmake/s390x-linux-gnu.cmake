# Cross-builds for Linux on s390x with Debian's g++-s390x-linux-gnu, and runs what it builds
# (tests included) under qemu-user, with the target's libraries from Debian's cross packages.
# s390x is big-endian: its tests keep the portable code honest about the order of bytes.
#   cmake -S . -B build-X -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(SEMICSV_CROSS_PREFIX s390x-linux-gnu)
set(CMAKE_C_COMPILER ${SEMICSV_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${SEMICSV_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${SEMICSV_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x;-L;/usr/${SEMICSV_CROSS_PREFIX})
