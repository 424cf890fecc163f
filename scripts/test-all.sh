#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing, then builds and tests the
# Linux tool (also under valgrind, sanitizers and a fuzzer), the Windows program under Wine, and
# the packages. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test bench check windows package spreadsheet
stages=0

echo "== Linux: build and test (end-to-end cases also under valgrind, files past 4 GiB, LibreOffice)"
cmake --preset release
cmake --build --preset release
ctest --preset release
stages=$((stages + 1))

echo "== Linux: the tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
stages=$((stages + 1))

echo "== Windows: semicsv.exe cross-built with mingw-w64, its tests run under Wine"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSEMICSV_WERROR=ON
cmake --build build-win -j2
small_disk=
if [ "$(id -u)" -eq 0 ]; then
  # A 1 MiB disk that the Windows program may fill (Wine shows / as drive Z:).
  small_disk=$(mktemp -d)
  mount -t tmpfs -o size=1m tmpfs "$small_disk"
  trap 'umount "$small_disk"; rmdir "$small_disk"' EXIT
fi
(cd build-win && SEMICSV_TEST_SMALL_DISK=${small_disk:+Z:${small_disk//\//\\}} WINEDEBUG=-all \
  ctest --output-on-failure)
stages=$((stages + 1))

echo "== Packages: manual page, install, .deb and Windows zip"
scripts/check-packages.sh build/release build-win
stages=$((stages + 1))

echo "== Fuzzing, a minute for each target"
scripts/fuzz.sh 60
stages=$((stages + 1))

echo "stages: $stages passed, 0 failed"
