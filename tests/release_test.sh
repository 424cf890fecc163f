#!/usr/bin/env bash
# The release files: made twice, in two clones at different paths, they must be the same to the
# byte; their programs must carry the hardening marks; and they must run where users are: the
# x86-64 program alone in an empty root and on Debian 11 (as root), the .deb installed there,
# the arm64 and s390x programs under qemu with no library path.
# Usage: tests/release_test.sh   (from the top of a git clone)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /var/tmp/semicsv-release-test.XXXXXX)
roots=()
cleanup() {
  for root in "${roots[@]}"; do
    awk -v r="$root" '$2 == r || index($2, r "/") == 1 {print $2}' /proc/self/mounts |
      sort -r | while read -r target; do umount -l "$target" || true; done
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# Two clones of this commit, at paths of different lengths, built a minute apart at least.
for clone in a "second-clone-at-a-longer-path"; do
  git clone -q "$top" "$work/$clone"
  (cd "$work/$clone" && scripts/release.sh) 2>"$work/$clone.log" ||
    { cat "$work/$clone.log"; exit 1; }
done
dist=$work/a/dist
version=$(sed -n 's/^project(semicsv VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
expected_files="SHA256SUMS
semicsv-$version-linux-arm64.tar.gz
semicsv-$version-linux-s390x.tar.gz
semicsv-$version-linux-x86_64.tar.gz
semicsv-$version-win64.zip
semicsv_${version}_amd64.deb
semicsv_${version}_arm64.deb"
[ "$(ls "$dist")" = "$expected_files" ] || fail "dist/ holds: $(ls "$dist" | tr '\n' ' ')"
for file in "$dist"/*; do
  cmp -s "$file" "$work/second-clone-at-a-longer-path/dist/${file##*/}" ||
    fail "${file##*/} differs between two builds of one commit"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
[ $failures -ne 0 ] || ok "two builds of one commit give the same bytes, and the sums match"

# What each archive holds.
for arch in x86_64 arm64 s390x; do
  mkdir -p "$work/$arch"
  tar -C "$work/$arch" -xzf "$dist/semicsv-$version-linux-$arch.tar.gz"
  listing=$(tar -tvzf "$dist/semicsv-$version-linux-$arch.tar.gz" | awk '{print $1, $2, $6}')
  [ "$listing" = "drwxr-xr-x 0/0 semicsv-$version-linux-$arch/
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/README.md
-rwxr-xr-x 0/0 semicsv-$version-linux-$arch/semicsv
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/semicsv.1" ] || fail "$arch tarball holds: $listing"
done

listing=$(unzip -Z1 "$dist/semicsv-$version-win64.zip")
[ "$listing" = "semicsv-$version-win64/
semicsv-$version-win64/README.txt
semicsv-$version-win64/semicsv-drop.exe
semicsv-$version-win64/semicsv.exe" ] || fail "the zip holds: $listing"

# Hardening, on the files as shipped: static (no loader, no library), position-independent
# (static-pie) with full RELRO. Only on s390x may a release's C library be unable to start a
# static-pie program (Debian 12's), and the program then is plainly static. The stack protector
# and the checked functions show only in the objects, since the program is stripped.
marks() {  # ARCH
  local program=$work/$1/semicsv-$version-linux-$1/semicsv
  local header segments dynamic type
  header=$(readelf -hW "$program")
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  type=$(awk '$1 == "Type:" {print $2}' <<<"$header")
  if [ "$type" = EXEC ] && [ "$1" = s390x ] &&
     [ ! -e "$(s390x-linux-gnu-gcc -print-file-name=rcrt1.o)" ]; then
    echo "   s390x: this release's C library has no static-pie start, so the program is static"
  elif [ "$type" != DYN ]; then
    fail "$1 program is not position-independent (type $type)"
  fi
  ! grep -q INTERP <<<"$segments" || fail "$1 program asks for a loader"
  ! grep -q NEEDED <<<"$dynamic" || fail "$1 program needs a library"
  if [ "$type" = DYN ]; then
    grep -q GNU_RELRO <<<"$segments" || fail "$1 program has no RELRO"
    grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "$1 program has partial RELRO only"
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$1 program is not position-independent"
  fi
  [ -z "$(readelf -SW "$program" | grep -E '\.symtab|\.debug')" ] || fail "$1 program is not stripped"
  local symbols
  symbols=$(nm "$work/a/build/release-files/linux-$1"/CMakeFiles/semicsv*.dir/src/{*.o,*/*.o} 2>/dev/null)
  grep -q ' U __stack_chk_fail$' <<<"$symbols" || fail "$1 objects have no stack protector"
  grep -q -E ' U __[a-z]+_chk$' <<<"$symbols" || fail "$1 objects call no checked function"
}
marks x86_64
marks arm64
marks s390x
for exe in semicsv.exe semicsv-drop.exe; do
  exe_marks=$(x86_64-w64-mingw32-objdump -p "$work/a/build/release-files/win64/$exe")
  for mark in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$mark$" <<<"$exe_marks" || fail "$exe lacks $mark"
  done
done
[ $failures -ne 0 ] || ok "hardening marks on every program"

# Each program converts.
printf 'a,b;c\n' >"$work/in.csv"
expected=efbbbf613b625f630a
converts() {  # NAME OUTPUT: whether OUTPUT holds the conversion of in.csv
  if [ "$(od -An -tx1 "$2" 2>/dev/null | tr -d ' \n')" = "$expected" ]; then ok "$1"; else fail "$1"; fi
}
"$work/x86_64/semicsv-$version-linux-x86_64/semicsv" -input "$work/in.csv" -output "$work/x86.csv" \
  -log disable
converts "x86-64 program here" "$work/x86.csv"
for arch in arm64:aarch64 s390x:s390x; do
  # No -L: the program needs nothing of the target's libraries.
  "/usr/bin/qemu-${arch#*:}" "$work/${arch%:*}/semicsv-$version-linux-${arch%:*}/semicsv" \
    -input "$work/in.csv" -output "$work/${arch%:*}.csv" -log disable
  converts "${arch%:*} program under qemu-${arch#*:}, no library path" "$work/${arch%:*}.csv"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped as not root: the empty root and Debian 11"
  [ $failures -eq 0 ] || exit 1
  exit 0
fi

# An empty root: the program and the input, nothing else.
empty=$work/empty
mkdir -p "$empty"
cp "$work/x86_64/semicsv-$version-linux-x86_64/semicsv" "$work/in.csv" "$empty/"
chroot "$empty" /semicsv -input /in.csv -output /out.csv -log disable
converts "x86-64 program in an empty root" "$empty/out.csv"

# Debian 11, whose C library (2.31) is older than any the build knows. Its packages come from
# the mirror of this machine's own apt sources, through apt's cache here.
mirror=$("$top/scripts/debian-mirror.sh")
bullseye=$work/bullseye
roots+=("$bullseye")
mkdir -p /var/cache/apt/archives
debootstrap --variant=minbase --cache-dir=/var/cache/apt/archives bullseye "$bullseye" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
cp "$work/x86_64/semicsv-$version-linux-x86_64/semicsv" "$work/in.csv" "$bullseye/tmp/"
cp "$dist/semicsv_${version}_amd64.deb" "$bullseye/tmp/"
echo "   Debian 11: C library $(chroot "$bullseye" ldd --version | head -n 1 | awk '{print $NF}')"
chroot "$bullseye" /tmp/semicsv -input /tmp/in.csv -output /tmp/tarball.csv -log disable
converts "the tarball's program on Debian 11" "$bullseye/tmp/tarball.csv"
chroot "$bullseye" dpkg -i /tmp/semicsv_"${version}"_amd64.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "the .deb does not install on Debian 11"; }
chroot "$bullseye" /usr/bin/semicsv -input /tmp/in.csv -output /tmp/deb.csv -log disable
converts "the .deb installed with dpkg -i on Debian 11, and its program" "$bullseye/tmp/deb.csv"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) FAILED"
  exit 1
fi
echo "release files: all checks passed"
