#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing, then builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test bench

echo "== Linux: build and test"
cmake --preset release
cmake --build --preset release
ctest --preset release
