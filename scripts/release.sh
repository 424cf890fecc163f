#!/usr/bin/env bash
# Makes the files of a release in dist/, the same to the byte from every clone of one commit:
#   semicsv-VERSION-linux-ARCH.tar.gz  (x86_64, arm64, s390x) the tool and the drop program,
#                                      their manual pages, the README with its docs pages, the
#                                      LICENSE and the CHANGELOG; the
#                                      programs are static and need no library
#   semicsv_VERSION_ARCH.deb           (amd64, arm64) the same programs and manual pages, the
#                                      drop program's desktop entry, and the licence and the
#                                      changelog as Debian has them
#   semicsv-VERSION-win64.zip          semicsv.exe, semicsv-drop.exe, README.txt, LIESMICH.txt
#                                      and LICENSE.txt for Windows
#   SHA256SUMS                         the sums of all of them
# Installs what it needs from Debian's packages first (scripts/install-deps.sh).
# Usage: scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh build windows cross package release >&2
version=$(sed -n 's/^project(semicsv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Every date inside the files is the commit's, and nothing depends on the builder's locale, time
# zone or umask.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
stamp=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')
# The .deb's changelog: its newest entry is the release, made by this commit.
changelog_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")

work=build/release-files
rm -rf "$work" dist
mkdir -p "$work" dist

build() {  # NAME [TOOLCHAIN [TARGET...]]: the programs alone (both by default), as released
  echo "== building $1" >&2
  local targets=("${@:3}")
  [ ${#targets[@]} -gt 0 ] || targets=(semicsv semicsv-drop)
  cmake -S . -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DSEMICSV_RELEASE=ON \
    -DSEMICSV_BUILD_TESTS=OFF -DSEMICSV_CHANGELOG_DATE="$changelog_date" \
    ${2:+-DCMAKE_TOOLCHAIN_FILE=cmake/$2} >"$work/$1.log" 2>&1 &&
    cmake --build "$work/$1" --target "${targets[@]}" -j2 >>"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log" >&2; exit 1; }
}

# Files in the archives get the commit's date and modes that do not depend on the builder.
normalise() {
  find "$1" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  [ $# -lt 2 ] || chmod 755 "${@:2}"
  find "$1" -exec touch -h -d "$stamp" {} +
}

tarball() {  # BUILD ARCH
  local name=semicsv-$version-linux-$2
  local stage=$work/stage-$name/$name
  mkdir -p "$stage"
  cp "$work/$1/semicsv" "$work/$1/semicsv.1" "$work/$1/semicsv-drop" "$work/$1/semicsv-drop.1" \
    README.md LICENSE CHANGELOG.md "$stage/"
  # The pages and pictures the README links to, so that its links hold in the unpacked archive.
  mkdir "$stage/docs"
  cp docs/*.md docs/*.png "$stage/docs/"
  normalise "$(dirname "$stage")" "$stage/semicsv" "$stage/semicsv-drop"
  tar -C "$(dirname "$stage")" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
    -cf - "$name" | gzip -9 -n >"dist/$name.tar.gz"
}

deb() {  # BUILD
  local arch
  arch=$(sed -n 's/^Architecture: //p' "$work/$1/deb-control")
  local stage=$work/stage-deb-$arch
  local doc=$stage/usr/share/doc/semicsv
  mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/man/man1" \
    "$stage/usr/share/applications" "$stage/usr/share/lintian/overrides" "$doc"
  for program in semicsv semicsv-drop; do
    cp "$work/$1/$program" "$stage/usr/bin/"
    gzip -9 -n -c "$work/$1/$program.1" >"$stage/usr/share/man/man1/$program.1.gz"
  done
  cp src/drop/semicsv-drop.desktop "$stage/usr/share/applications/"
  # The licence and the changelog that the build made from LICENSE and CHANGELOG.md.
  cp "$work/$1/deb-copyright" "$doc/copyright"
  gzip -9 -n -c "$work/$1/deb-changelog" >"$doc/changelog.gz"
  cp cmake/release-deb.lintian-overrides "$stage/usr/share/lintian/overrides/semicsv"
  # Installed-Size counted as dpkg-gencontrol counts it, from the files alone: each file's size
  # in KiB, rounded up, and one for each folder. What a file system gives a folder itself (4 KiB
  # on ext4, a few dozen bytes on tmpfs) must not reach the package.
  local installed_size
  installed_size=$(find "$stage/usr" -type f -printf 'f %s\n' -o -printf 'd\n' |
    awk '{ kib += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print kib }')
  { cat "$work/$1/deb-control"
    echo "Installed-Size: $installed_size"
  } >"$stage/DEBIAN/control"
  # The sums that dpkg --verify checks an installed file against, in one order.
  (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
  normalise "$stage" "$stage/usr/bin/semicsv" "$stage/usr/bin/semicsv-drop"
  dpkg-deb --root-owner-group -Zxz --build "$stage" "dist/semicsv_${version}_$arch.deb" >/dev/null
}

build linux-x86_64
build linux-arm64 aarch64-linux-gnu.cmake
build linux-s390x s390x-linux-gnu.cmake
build win64 mingw-w64-x86_64.cmake semicsv semicsv-drop

tarball linux-x86_64 x86_64
tarball linux-arm64 arm64
tarball linux-s390x s390x
deb linux-x86_64
deb linux-arm64

name=semicsv-$version-win64
stage=$work/stage-$name
mkdir -p "$stage/$name"
cp "$work/win64/semicsv.exe" "$work/win64/semicsv-drop.exe" "$work/win64/README.txt" \
  "$work/win64/LIESMICH.txt" "$work/win64/LICENSE.txt" "$stage/$name/"
normalise "$stage" "$stage/$name/semicsv.exe" "$stage/$name/semicsv-drop.exe"
# -X: no extra fields, which would carry the files' access and change times and their owner.
(cd "$stage" && zip -q -X -9 "$top/dist/$name.zip" "$name" "$name/LICENSE.txt" \
  "$name/LIESMICH.txt" "$name/README.txt" "$name/semicsv-drop.exe" "$name/semicsv.exe")

(cd dist && sha256sum -- *.tar.gz *.deb *.zip >SHA256SUMS)
echo "release $version in dist/:" >&2
(cd dist && ls -l --time-style=+ -- * | awk '{print "  " $NF " (" $5 " bytes)"}') >&2
