#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing, then builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test bench check windows

echo "== Linux: build and test (end-to-end cases also under valgrind, and files past 4 GiB)"
cmake --preset release
cmake --build --preset release
ctest --preset release

echo "== Linux: the tests again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

echo "== Windows: semicsv.exe cross-built with mingw-w64, its tests run under Wine"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSEMICSV_WERROR=ON
cmake --build build-win -j2
(cd build-win && WINEDEBUG=-all ctest --output-on-failure)

echo "== Fuzzing, a minute for each target"
scripts/fuzz.sh 60
