# Cross-builds for Linux on arm64 with Debian's g++-aarch64-linux-gnu, and runs what it builds
# (tests included) under qemu-aarch64.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(SEMICSV_CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
