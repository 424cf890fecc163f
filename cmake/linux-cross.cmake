# What the toolchain files for Linux on other processors share: Debian's cross compiler for
# SEMICSV_CROSS_ARCH, its libraries, and qemu-user to run what the build makes (tests included)
# with the target's libraries from Debian's cross packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SEMICSV_CROSS_ARCH})

set(SEMICSV_CROSS_PREFIX ${SEMICSV_CROSS_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${SEMICSV_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${SEMICSV_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${SEMICSV_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/qemu-${SEMICSV_CROSS_ARCH};-L;/usr/${SEMICSV_CROSS_PREFIX})
