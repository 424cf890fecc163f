#!/usr/bin/env bash
# The release files: made twice, in two clones at different paths on file systems of different
# kinds (the disk, and a tmpfs as Debian 13 mounts /tmp), with different umasks and locales,
# they must be the same to the byte; every program must carry the hardening marks; each .deb must
# pass lintian without an error or a warning; and they must run where users are: the x86-64
# program alone in an empty root and on Debian 11 (as root), the .deb installed there, the arm64
# and s390x programs under qemu with no library path.
# Usage: tests/release_test.sh   (from the top of a git clone; as root for the tmpfs and the
# roots)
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

# Two clones of this commit, at paths of different lengths, built a minute apart at least: one
# on the disk, one on a tmpfs of the test's own, where a folder's size is not the disk's block.
second=$work/tmpfs/second-clone-at-a-longer-path
mkdir -p "$work/tmpfs"
if [ "$(id -u)" -eq 0 ]; then
  roots+=("$work/tmpfs")
  mount -t tmpfs -o size=4g tmpfs "$work/tmpfs"
  echo "   second clone on $(stat -f -c %T "$work/tmpfs"), first on $(stat -f -c %T "$work")"
else
  echo "   not root: both clones on $(stat -f -c %T "$work")"
fi
git clone -q "$top" "$work/a"
(cd "$work/a" && scripts/release.sh) 2>"$work/a.log" || { cat "$work/a.log"; exit 1; }
git clone -q "$top" "$second"
# Another locale and umask than the first build's.
(cd "$second" && umask 077 && LC_ALL=C.UTF-8 LANG=de_DE.UTF-8 scripts/release.sh) \
  2>"$work/second.log" || { cat "$work/second.log"; exit 1; }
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
  cmp "$file" "$second/dist/${file##*/}" ||
    fail "${file##*/} differs between two builds of one commit"
done
if ! cmp -s "$dist/semicsv_${version}_amd64.deb" "$second/dist/semicsv_${version}_amd64.deb"; then
  for build in "$work/a" "$second"; do
    echo "   $(dpkg-deb -f "$build/dist/semicsv_${version}_amd64.deb" Installed-Size) KiB installed," \
      "as the .deb made in $build says"
  done
fi
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
[ $failures -ne 0 ] || ok "two builds of one commit give the same bytes, and the sums match"

# What each archive holds.
for arch in x86_64 arm64 s390x; do
  mkdir -p "$work/$arch"
  tar -C "$work/$arch" -xzf "$dist/semicsv-$version-linux-$arch.tar.gz"
  listing=$(tar -tvzf "$dist/semicsv-$version-linux-$arch.tar.gz" | awk '{print $1, $2, $6}')
  docs=$(cd "$top" && ls docs/*.md docs/*.png | LC_ALL=C sort |
    sed "s|^|-rw-r--r-- 0/0 semicsv-$version-linux-$arch/|")
  [ "$listing" = "drwxr-xr-x 0/0 semicsv-$version-linux-$arch/
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/CHANGELOG.md
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/LICENSE
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/README.md
drwxr-xr-x 0/0 semicsv-$version-linux-$arch/docs/
$docs
-rwxr-xr-x 0/0 semicsv-$version-linux-$arch/semicsv
-rwxr-xr-x 0/0 semicsv-$version-linux-$arch/semicsv-drop
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/semicsv-drop.1
-rw-r--r-- 0/0 semicsv-$version-linux-$arch/semicsv.1" ] || fail "$arch tarball holds: $listing"
  cmp -s "$work/$arch/semicsv-$version-linux-$arch/LICENSE" "$top/LICENSE" ||
    fail "the $arch tarball's LICENSE is not the tree's"
done

listing=$(unzip -Z1 "$dist/semicsv-$version-win64.zip")
[ "$listing" = "semicsv-$version-win64/
semicsv-$version-win64/LICENSE.txt
semicsv-$version-win64/LIESMICH.txt
semicsv-$version-win64/README.txt
semicsv-$version-win64/semicsv-drop.exe
semicsv-$version-win64/semicsv.exe" ] || fail "the zip holds: $listing"
# The licence as LICENSE has it, every line ended as Notepad shows it.
licence=$(unzip -p "$dist/semicsv-$version-win64.zip" "semicsv-$version-win64/LICENSE.txt" |
  od -An -c | tr -d ' \n')
[ "$licence" = "$(sed 's/$/\r/' "$top/LICENSE" | od -An -c | tr -d ' \n')" ] ||
  fail "the zip's LICENSE.txt is not LICENSE with CR LF line ends"

# What each .deb holds, and what lintian says of it: nothing of an error or a warning. Its
# changelog's newest entry is dated by the commit.
commit_time=$(git -C "$work/a" log -1 --format=%ct)
for arch in amd64 arm64; do
  deb=$dist/semicsv_${version}_$arch.deb
  listing=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}')
  [ "$listing" = "drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/semicsv
-rwxr-xr-x root/root ./usr/bin/semicsv-drop
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/semicsv-drop.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/semicsv/
-rw-r--r-- root/root ./usr/share/doc/semicsv/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/semicsv/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/semicsv
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/semicsv-drop.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/semicsv.1.gz" ] ||
    fail "$(basename "$deb") holds: $listing"
  if tags=$(lintian --fail-on error,warning "$deb" 2>&1) && ! grep -q '^[EW]: ' <<<"$tags"; then
    ok "lintian: no error or warning in $(basename "$deb")"
  else
    fail "lintian on $(basename "$deb"): $tags"
  fi
  if changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/semicsv/changelog.gz |
       gzip -d) &&
     [ "$(dpkg-parsechangelog -l - -S Version <<<"$changelog")" = "$version" ] &&
     [ "$(date -d "$(dpkg-parsechangelog -l - -S Date <<<"$changelog")" +%s)" = "$commit_time" ]
  then
    ok "$(basename "$deb"): its changelog's newest entry is $version, dated by the commit"
  else
    fail "$(basename "$deb"): the changelog's newest entry is not $version of the commit's date"
  fi
done

# Hardening, on the files as shipped, every Linux program of the tarballs and the .deb files:
# static (no loader, no library), position-independent (static-pie) where the C library can
# start such a program (only s390x's on Debian 12 cannot, and is then plainly static), and full
# RELRO: the global offset table read-only once the program has started, and with a dynamic
# section, every symbol bound at start (BIND_NOW). The stack protector and the checked functions
# show only in the objects, since the program is stripped. A check that cannot run fails, and
# says which check of which file.
out=
run_check() {  # CHECK FILE COMMAND...: the command's output in $out
  if ! out=$("${@:3}" 2>&1); then
    fail "cannot check $1 of $2: '${*:3}' failed: $out"
    return 1
  fi
}
marks() {  # ARCH PROGRAM
  local arch=$1 program=$2 header segments dynamic sections type
  run_check "the type" "$program" readelf -hW "$program" || return 0
  header=$out
  run_check "the segments" "$program" readelf -lW "$program" || return 0
  segments=$out
  run_check "the dynamic section" "$program" readelf -dW "$program" || return 0
  dynamic=$out
  run_check "the sections" "$program" readelf -SW "$program" || return 0
  sections=$out
  type=$(awk '$1 == "Type:" {print $2}' <<<"$header")
  if [ "$type" = EXEC ] && [ "$arch" = s390x ] &&
     [ ! -e "$(s390x-linux-gnu-gcc -print-file-name=rcrt1.o)" ]; then
    echo "   $program: this release's C library has no static-pie start, so it is static"
  elif [ "$type" != DYN ] || ! grep -q 'FLAGS_1.*PIE' <<<"$dynamic"; then
    fail "$program is not position-independent (type $type)"
  fi
  ! grep -q INTERP <<<"$segments" || fail "$program asks for a loader"
  ! grep -q NEEDED <<<"$dynamic" || fail "$program needs a library"
  # RELRO: the range made read-only after the start must hold every global offset table.
  local relro
  relro=$(awk '$1 == "GNU_RELRO" {print $3, $6}' <<<"$segments")
  if [ -z "$relro" ]; then
    fail "$program has no RELRO"
  else
    local tables
    tables=$(sed 's/^ *\[ *[0-9]*\]//' <<<"$sections" | awk '$1 ~ /^\.got/ {print $1, $3, $5}')
    [ -n "$tables" ] || fail "$program has no global offset table to check"
    local start end name address size
    read -r start end <<<"$relro"
    end=$((start + end))
    while read -r name address size; do
      [ $((16#$address)) -ge $((start)) ] && [ $((16#$address + 16#$size)) -le "$end" ] ||
        fail "$program: $name lies outside RELRO, so it stays writable (partial RELRO)"
    done <<<"$tables"
  fi
  if grep -q 'There is no dynamic section' <<<"$dynamic"; then
    [ "$type" = EXEC ] || fail "$program is position-independent without a dynamic section"
  else
    grep -q -E 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" ||
      fail "$program binds symbols lazily (no BIND_NOW): partial RELRO only"
  fi
  ! grep -q -E '\.symtab|\.debug' <<<"$sections" || fail "$program is not stripped"
}
for arch in x86_64 arm64 s390x; do
  marks "$arch" "$work/$arch/semicsv-$version-linux-$arch/semicsv"
  marks "$arch" "$work/$arch/semicsv-$version-linux-$arch/semicsv-drop"
  # Every object of the two programs and their shared code, in whichever folder's build it lies.
  mapfile -t objects < <(find "$work/a/build/release-files/linux-$arch" -name '*.o' \
    -path '*/CMakeFiles/semicsv*.dir/*' | sort)
  if run_check "the stack protector" "$arch objects" nm "${objects[@]}"; then
    grep -q ' U __stack_chk_fail$' <<<"$out" || fail "$arch objects have no stack protector"
    grep -q -E ' U __[a-z]+_chk$' <<<"$out" || fail "$arch objects call no checked function"
  fi
done
for arch in amd64 arm64; do
  if run_check "the program" "semicsv_${version}_$arch.deb" \
       dpkg-deb -x "$dist/semicsv_${version}_$arch.deb" "$work/deb-$arch"; then
    marks "$arch" "$work/deb-$arch/usr/bin/semicsv"
    marks "$arch" "$work/deb-$arch/usr/bin/semicsv-drop"
  fi
done
for exe in semicsv.exe semicsv-drop.exe; do
  program=$work/a/build/release-files/win64/$exe
  run_check "the marks" "$program" x86_64-w64-mingw32-objdump -p "$program" || continue
  for mark in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$mark$" <<<"$out" || fail "$exe lacks $mark"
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
# The drop program writes beside its input, numbers for the locale's decimal mark.
mkdir -p "$work/drop"
printf '1.5,"b;c"\n' >"$work/drop/in.csv"
drops() {  # NAME MARK FOLDER RUN...: whether the drop program run so on FOLDER/in.csv writes
  local folder=$3  # for MARK
  rm -f "$folder/in-semicolon.csv"
  "${@:4}" >/dev/null 2>&1
  local want=efbbbf312c353b22623b63220a
  [ "$2" = , ] || want=efbbbf312e353b22623b63220a
  if [ "$(od -An -tx1 "$folder/in-semicolon.csv" 2>/dev/null | tr -d ' \n')" = "$want" ]; then
    ok "$1"
  else
    fail "$1"
  fi
}
drops "x86-64 drop program here" , "$work/drop" env -i LC_ALL=C \
  "$work/x86_64/semicsv-$version-linux-x86_64/semicsv-drop" "$work/drop/in.csv"
for arch in arm64:aarch64 s390x:s390x; do
  # No -L: the program needs nothing of the target's libraries.
  "/usr/bin/qemu-${arch#*:}" "$work/${arch%:*}/semicsv-$version-linux-${arch%:*}/semicsv" \
    -input "$work/in.csv" -output "$work/${arch%:*}.csv" -log disable
  converts "${arch%:*} program under qemu-${arch#*:}, no library path" "$work/${arch%:*}.csv"
  drops "${arch%:*} drop program under qemu-${arch#*:}" , "$work/drop" env -i LC_ALL=C \
    "/usr/bin/qemu-${arch#*:}" "$work/${arch%:*}/semicsv-$version-linux-${arch%:*}/semicsv-drop" \
    "$work/drop/in.csv"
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
# No locale files there either: the locale's name decides the decimal mark.
cp "$work/x86_64/semicsv-$version-linux-x86_64/semicsv-drop" "$empty/"
mkdir -p "$empty/drop"
cp "$work/drop/in.csv" "$empty/drop/"
drops "x86-64 drop program in an empty root, Swiss German" . "$empty/drop" \
  env -i LANG=de_CH.UTF-8 "$(command -v chroot)" "$empty" /semicsv-drop /drop/in.csv
drops "x86-64 drop program in an empty root, German" , "$empty/drop" \
  env -i LANG=de_DE.UTF-8 "$(command -v chroot)" "$empty" /semicsv-drop /drop/in.csv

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
cp "$work/drop/in.csv" "$bullseye/tmp/"
drops "the .deb's drop program on Debian 11" , "$bullseye/tmp" \
  env -i LC_ALL=C "$(command -v chroot)" "$bullseye" /usr/bin/semicsv-drop /tmp/in.csv

if [ $failures -ne 0 ]; then
  echo "$failures check(s) FAILED"
  exit 1
fi
echo "release files: all checks passed"
