#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing, then builds and tests the
# Linux tool (also under valgrind, sanitizers and a fuzzer), the Windows program under Wine, and
# the packages. Stops at the first failure and names the stage it failed in.
set -euo pipefail
cd "$(dirname "$0")/.."

stage="installing what the tests need"
passed=0
small_disk=
finish() {
  local status=$?
  if [ -n "$small_disk" ]; then
    umount "$small_disk" && rmdir "$small_disk"
  fi
  if [ $status -ne 0 ]; then
    echo "test-all: FAILED in stage \"$stage\" (exit status $status); $passed stages passed before it" >&2
  fi
  exit $status
}
trap finish EXIT
begin() {
  stage=$1
  echo "== $stage"
}

scripts/install-deps.sh build test bench check filesystems windows cross package release spreadsheet

begin "Linux: build and test (also under valgrind, on emulated older processors, files past 4 GiB, full btrfs, xfs, ext4, ext3, ext2 and FUSE disks, LibreOffice)"
cmake --preset release -DSEMICSV_FULL_SUITE=ON
cmake --build --preset release
# Two at a time: the tests of disks take turns (a lock of theirs), and the emulated processors,
# valgrind and LibreOffice run beside them.
ctest --preset release --parallel 2
passed=$((passed + 1))

begin "Linux: the tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
passed=$((passed + 1))

begin "Windows: semicsv.exe cross-built with mingw-w64, its tests run under Wine"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSEMICSV_WERROR=ON -DSEMICSV_FULL_SUITE=ON
cmake --build build-win -j2
if [ "$(id -u)" -eq 0 ]; then
  # A 1 MiB disk that the Windows program may fill (Wine shows / as drive Z:).
  small_disk=$(mktemp -d)
  mount -t tmpfs -o size=1m tmpfs "$small_disk"
fi
(cd build-win && SEMICSV_TEST_SMALL_DISK=${small_disk:+Z:${small_disk//\//\\}} \
  ctest --output-on-failure)
passed=$((passed + 1))

begin "Linux on arm64 and s390x (big-endian): cross-built, their tests run under qemu"
for target in aarch64:arm64 s390x:s390x; do
  build=build-${target#*:}
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/${target%:*}-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSEMICSV_WERROR=ON -DSEMICSV_FULL_SUITE=ON
  cmake --build "$build" -j2
  (cd "$build" && ctest --output-on-failure)
done
passed=$((passed + 1))

begin "Packages: manual page, install, the .deb for each Linux architecture, Windows zip"
scripts/check-packages.sh build/release build-win build-arm64 build-s390x
passed=$((passed + 1))

begin "Release files: made twice and compared, hardening marks, run on Debian 11 and in an empty root"
tests/release_test.sh
passed=$((passed + 1))

begin "Fuzzing, half a minute for each target"
scripts/fuzz.sh 30
passed=$((passed + 1))

echo "test-all: all $passed stages passed"
