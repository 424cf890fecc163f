#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and the machine lacks.
# Usage: scripts/install-deps.sh [group...]   groups: build test bench check windows cross
# package spreadsheet pictures (default: build test)
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)

packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=(cmake g++ make) ;;
    test) packages+=(libgtest-dev googletest) ;;
    bench) packages+=(libbenchmark-dev time valgrind) ;;
    check) packages+=(clang libclang-rt-14-dev valgrind util-linux) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix wine64 googletest) ;;
    # Linux on arm64 and s390x, cross-built and run under qemu-user, which also emulates older
    # x86-64 processors for the tests of each tier of kernels.
    cross) packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest) ;;
    # cpack's .deb needs file and dpkg-shlibdeps (dpkg-dev) for its Depends line.
    package) packages+=(groff-base dpkg-dev file unzip) ;;
    spreadsheet) packages+=(libreoffice-calc-nogui) ;;
    pictures)
      packages+=(libreoffice-calc-nogui python3-uno fonts-liberation2 poppler-utils netpbm) ;;
    *) echo "unknown group: $group" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
