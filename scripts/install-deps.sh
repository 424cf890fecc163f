#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and the machine lacks.
# Usage: scripts/install-deps.sh [group...]   groups: build test bench check filesystems
# windows cross package release spreadsheet pictures (default: build test)
#
# Works on every Debian release the project is checked on (12 and 13) and on Ubuntu: where a
# package's name differs between releases, an entry lists the names as "first|second", and the
# first that the release has is taken.
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)

packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=(cmake g++ make) ;;
    test) packages+=(libgtest-dev googletest) ;;
    bench) packages+=(libbenchmark-dev time valgrind) ;;
    # clang's sanitizer and libFuzzer runtimes, for the release's default clang: unversioned on
    # Debian 12 and later, versioned only on older releases.
    check) packages+=(clang "libclang-rt-dev|libclang-rt-14-dev" valgrind util-linux) ;;
    # A nearly full disk on each Linux file system, on loop-mounted images the test makes (chattr
    # and filefrag; unshare, setpriv and prlimit to run the tool without /proc, as another user
    # and under a file-size limit), and through FUSE (bindfs; perl makes an expected result;
    # attr and acl set what a file's identity holds beyond its mode; FAT through fusefat, which
    # has neither second names nor a rename that refuses to replace).
    filesystems) packages+=(btrfs-progs xfsprogs e2fsprogs mount util-linux bindfs perl-base attr acl
      fusefat dosfstools) ;;
    # Debian 12 and 13 package the 64-bit Wine as wine64; later releases fold it into wine.
    # locales: the sources of the locales that the code page tests run Wine under.
    windows) packages+=(g++-mingw-w64-x86-64-posix "wine64|wine" googletest locales) ;;
    # Linux on arm64 and s390x, cross-built and run under qemu-user, which also emulates older
    # x86-64 processors for the tests of each tier of kernels.
    cross) packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest) ;;
    # cpack's .deb needs file and dpkg-shlibdeps (dpkg-dev) for its Depends line; every .deb is
    # checked with lintian, and the desktop entry with desktop-file-validate.
    package) packages+=(groff-base dpkg-dev file unzip lintian desktop-file-utils) ;;
    # scripts/release.sh (git for the commit's date, zip for the Windows archive), and its test,
    # which clones the tree and tries the static program on an older Debian.
    release) packages+=(git zip unzip debootstrap) ;;
    spreadsheet) packages+=(libreoffice-calc-nogui) ;;
    pictures)
      packages+=(libreoffice-calc-nogui python3-uno fonts-liberation2 poppler-utils netpbm) ;;
    *) echo "unknown group: $group" >&2; exit 2 ;;
  esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Whether apt can install the package on this release (after apt-get update).
available() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | awk '$1 == "Candidate:" {print $2}')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

missing=()
for entry in "${packages[@]}"; do
  found=
  for package in ${entry//|/ }; do
    installed "$package" && { found=1; break; }
  done
  [ -n "$found" ] || missing+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -q

chosen=()
for entry in "${missing[@]}"; do
  choice=
  for package in ${entry//|/ }; do
    available "$package" && { choice=$package; break; }
  done
  if [ -z "$choice" ]; then
    echo "install-deps: this release has none of: ${entry//|/, }" >&2
    exit 1
  fi
  chosen+=("$choice")
done
echo "installing: ${chosen[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${chosen[@]}"
