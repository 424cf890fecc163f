# Cross-builds for Linux on s390x with Debian's g++-s390x-linux-gnu, and runs what it builds
# (tests included) under qemu-s390x. s390x is big-endian: its tests keep the portable code
# honest about the order of bytes.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(SEMICSV_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
