#!/usr/bin/env bash
# Checks what users install: the manual page, `cmake --install`, the .deb and the Windows zip,
# and the .deb of each cross-build for another Linux architecture. Every .deb must pass lintian
# without an error or a warning, and the desktop entry desktop-file-validate without a word.
# Usage: scripts/check-packages.sh LINUX_BUILD_DIR [WINDOWS_BUILD_DIR [CROSS_BUILD_DIR...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$1
windows_build=${2:-}
cross_builds=("${@:3}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-packages: $*" >&2; exit 1; }
# Runs a command quietly, and shows all it printed when it fails.
quiet() {
  "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "failed: $*"; }
}
# The licence text of a copyright file in Debian's format, as LICENSE has it below its copyright
# line: what a user of the package reads must be the licence itself, whole.
copyright_licence() {
  sed -n '/^License: Expat$/,/^$/p' "$1" | sed '1d; /^$/d; s/^ //; s/^\.$//'
}
licence_text=$(sed '1,/^Copyright (c) /d' "$top/LICENSE" | sed '1{/^$/d}')
# The documents beside the programs, under the folder ROOT that holds share/ (an install prefix,
# or a package's usr/); WHAT names it in a failure.
check_docs() {  # WHAT ROOT
  local doc=$2/share/doc/semicsv
  [ -f "$doc/copyright" ] || fail "$1 lacks share/doc/semicsv/copyright"
  head -n 1 "$doc/copyright" |
    grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$1: the copyright file is not in Debian's machine-readable format"
  grep -q -x 'Copyright: 2026 the semicsv developers' "$doc/copyright" ||
    fail "$1: the copyright file does not name the copyright of LICENSE"
  [ "$(copyright_licence "$doc/copyright")" = "$licence_text" ] ||
    fail "$1: the copyright file's licence text is not LICENSE's"
  [ -f "$doc/changelog.gz" ] || fail "$1 lacks share/doc/semicsv/changelog.gz"
  gzip -d -c "$doc/changelog.gz" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "$1: the changelog's newest entry is not version $version"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Distribution)" = unstable ] ||
    fail "$1: the changelog cannot be read as Debian's"
  local entry=$2/share/applications/semicsv-drop.desktop
  [ -f "$entry" ] || fail "$1 lacks share/applications/semicsv-drop.desktop"
  local said
  said=$(desktop-file-validate "$entry" 2>&1) || fail "$1: desktop-file-validate fails: $said"
  [ -z "$said" ] || fail "$1: desktop-file-validate says: $said"
  grep -q -x 'Exec=semicsv-drop --pause %F' "$entry" ||
    fail "$1: the desktop entry does not start the drop program"
}

echo "-- manual pages: groff -man -ww -z"
for page in semicsv.1 semicsv-drop.1; do
  warnings=$(groff -man -ww -z "$linux_build/$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
done

echo "-- cmake --install"
quiet cmake --install "$linux_build" --prefix "$work/prefix"
for program in semicsv semicsv-drop; do
  [ -x "$work/prefix/bin/$program" ] || fail "bin/$program not installed"
  [ -f "$work/prefix/share/man/man1/$program.1.gz" ] ||
    fail "share/man/man1/$program.1.gz not installed"
  # The compressed page is the page groff checked above.
  cmp -s <(gzip -d -c "$work/prefix/share/man/man1/$program.1.gz") "$linux_build/$program.1" ||
    fail "share/man/man1/$program.1.gz is not $program.1"
done
check_docs "cmake --install" "$work/prefix"
printf 'a,b;c\n' > "$work/in.csv"
"$work/prefix/bin/semicsv" -input "$work/in.csv" -output "$work/out.csv" -log disable
[ "$(od -An -tx1 "$work/out.csv" | tr -d ' \n')" = "efbbbf613b625f630a" ] || fail "installed binary converts wrongly"
# The drop program: 1.5 for a decimal comma, the quoted field kept whole, beside its input.
mkdir -p "$work/drop"
printf '1.5,"b;c"\n' > "$work/drop/in.csv"
drop_check() {  # WHAT RUN...: runs the drop program on $work/drop/in.csv, checks its result
  rm -f "$work/drop/in-semicolon.csv"
  "${@:2}" "$work/drop/in.csv" >/dev/null
  [ "$(od -An -tx1 "$work/drop/in-semicolon.csv" | tr -d ' \n')" = "efbbbf312c353b22623b63220a" ] ||
    fail "the $1 drop program converts wrongly"
}
drop_check installed env LC_ALL=C "$work/prefix/bin/semicsv-drop"

# The .deb of the build in $1 for the Debian architecture $2; $3... runs a program of it.
check_deb() {
  local build=$1 arch=$2
  shift 2
  echo "-- cpack -G DEB ($arch)"
  (cd "$build" && quiet cpack -G DEB)
  local deb="$build/semicsv_${version}_$arch.deb"
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
  local contents
  contents=$(dpkg-deb -c "$deb")
  for program in semicsv semicsv-drop; do
    grep -q " \./usr/bin/$program\$" <<<"$contents" || fail "$(basename "$deb") lacks usr/bin/$program"
    grep -q " \./usr/share/man/man1/$program\.1\.gz\$" <<<"$contents" ||
      fail "$(basename "$deb") lacks the manual page of $program"
  done
  echo "   lintian $(basename "$deb")"
  local tags
  tags=$(lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian finds errors or warnings in $(basename "$deb"):"$'\n'"$tags"
  ! grep -q '^[EW]: ' <<<"$tags" ||
    fail "lintian finds errors or warnings in $(basename "$deb"):"$'\n'"$tags"
  [ "$(dpkg-deb -f "$deb" Package)" = semicsv ] || fail "wrong package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture is not $arch"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
  # cpack leaves Depends out, silently, when dpkg-shlibdeps or file is missing.
  grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "$(basename "$deb") has no Depends on libc6"
  # The packaged program itself converts.
  rm -rf "$work/deb"
  dpkg-deb -x "$deb" "$work/deb"
  check_docs "$(basename "$deb")" "$work/deb/usr"
  "$@" "$work/deb/usr/bin/semicsv" -input "$work/in.csv" -output "$work/out-$arch.csv" -log disable
  [ "$(od -An -tx1 "$work/out-$arch.csv" | tr -d ' \n')" = "efbbbf613b625f630a" ] ||
    fail "the packaged $arch program converts wrongly"
  drop_check "packaged $arch" env LC_ALL=C "$@" "$work/deb/usr/bin/semicsv-drop"
  echo "   $(basename "$deb"): $(dpkg-deb -f "$deb" Package Version Architecture Depends | tr '\n' ' ')"
}

check_deb "$linux_build" "$(dpkg --print-architecture)"
for build in "${cross_builds[@]}"; do
  # The cross-build names its architecture and the emulator that runs its programs here.
  { read -r arch; read -r -a emulator; } <"$build/cross-target"
  check_deb "$build" "$arch" "${emulator[@]}"
done

if [ -n "$windows_build" ]; then
  echo "-- cpack -G ZIP (Windows)"
  (cd "$windows_build" && quiet cpack -G ZIP)
  zip=$(ls "$windows_build"/semicsv-"$version"-win64.zip)
  quiet unzip -d "$work/zip" "$zip"
  held=$(cd "$work/zip" && find . -type f | sort | tr '\n' ' ')
  expected="./semicsv-$version-win64/LICENSE.txt ./semicsv-$version-win64/LIESMICH.txt "
  expected+="./semicsv-$version-win64/README.txt "
  expected+="./semicsv-$version-win64/semicsv-drop.exe "
  expected+="./semicsv-$version-win64/semicsv.exe "
  [ "$held" = "$expected" ] || fail "the zip holds $held, not $expected"
  # The Windows users' texts, not the project's README, with the version filled in, lines that
  # Notepad shows, and the German one with the mark that tells Notepad it is UTF-8.
  for readme in README.txt LIESMICH.txt; do
    file="$work/zip/semicsv-$version-win64/$readme"
    lines=$(grep -c '' "$file")
    crlf=$(grep -c $'\r$' "$file")
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$readme has lines without CR LF"
    [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')" = efbbbf ] ||
      fail "$readme does not begin with the UTF-8 mark"
    # A lone "@" is text (the formula guard names it); @NAME@ is a variable left unfilled.
    ! grep -q -E "@[A-Za-z_][A-Za-z0-9_]*@" "$file" || fail "$readme holds an unfilled @...@"
    echo "   $readme: $lines lines, all CR LF"
  done
  # The licence as LICENSE has it, with the line ends Notepad shows.
  licence="$work/zip/semicsv-$version-win64/LICENSE.txt"
  [ "$(grep -c '' "$licence")" = "$(grep -c $'\r$' "$licence")" ] ||
    fail "LICENSE.txt has lines without CR LF"
  cmp -s <(tr -d '\r' <"$licence") "$top/LICENSE" || fail "LICENSE.txt is not LICENSE"
  readme="$work/zip/semicsv-$version-win64/README.txt"
  for text in "semicsv $version for Windows" "shell:sendto" "semicsv-drop.exe" "PowerShell"; do
    grep -q -F "$text" "$readme" || fail "README.txt does not say $text"
  done
  for text in "semicsv $version für Windows" "Senden an" "Alle extrahieren" "Dezimalkomma"; do
    grep -q -F "$text" "$work/zip/semicsv-$version-win64/LIESMICH.txt" ||
      fail "LIESMICH.txt does not say $text"
  done
  echo "   $(basename "$zip"): semicsv.exe, semicsv-drop.exe, README.txt, LIESMICH.txt, LICENSE.txt"
fi
echo "packages: all checks passed"
