#!/usr/bin/env bash
# Makes the README's before and after pictures with the real spreadsheet: LibreOffice Calc opens
# the bundled example as a spreadsheet where the list separator is ";" opens a plain file
# (";" between fields, Windows-1252), and the converted example as UTF-8; each sheet is printed
# with its grid and headers to PDF, turned into a picture by pdftoppm and cropped to the cells.
# The same tree and packages give the same pictures: nothing in them depends on the time.
# Usage: docs/make-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build pictures
cmake -S . -B build -DSEMICSV_BUILD_TESTS=OFF >/dev/null
cmake --build build --target semicsv >/dev/null

work=$(mktemp -d)
office=
cleanup() {
  [ -z "$office" ] || kill "$office" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build/semicsv -input examples/sample.csv -output "$work/converted.csv" -log disable
cp examples/sample.csv "$work/sample.csv"

# Every column read as text, as the spreadsheet test reads it, so that numbers look the same
# whatever the locale's decimal mark.
as_text=1/2/2/2/3/2/4/2/5/2
pipe=semicsv-pictures-$$
soffice --headless --invisible --norestore --nologo -env:UserInstallation="file://$work/profile" \
  --accept="pipe,name=$pipe;urp;" >"$work/soffice.log" 2>&1 &
office=$!
/usr/bin/python3 docs/render_sheet.py "$pipe" \
  "$work/sample.csv" "59,34,1,1,$as_text" "$work/before.pdf" \
  "$work/converted.csv" "59,34,76,1,$as_text" "$work/after.pdf"
wait "$office" || true
office=

for picture in before after; do
  pdftoppm -r 110 -singlefile "$work/$picture.pdf" "$work/$picture"
  pnmcrop -white "$work/$picture.ppm" | pnmtopng -compression 9 >"docs/$picture.png"
  echo "docs/$picture.png: $(stat -c %s "docs/$picture.png") bytes"
done
