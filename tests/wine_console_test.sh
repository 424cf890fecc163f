#!/usr/bin/env bash
# End to end under Wine, on a console: whether the Windows program colours its titles, and what
# the programs do on a console of their own, as Explorer starts them. Wine reports Windows 7
# unless told otherwise, which the other tests keep; here each case makes a Wine prefix of its
# own set to the version it needs. Standard output is a console when the program runs on a
# pseudo-terminal (through script), which Wine turns into a Windows console.
# Usage: wine_console_test.sh WINE SEMICSV_EXE CONSOLE_MODE_EXE DROP_EXE SHORTCUT_EXE
set -euo pipefail
wine=$1
exe=$2
console_mode=$3
drop_exe=$4
shortcut_exe=$5
work=$(mktemp -d)
prefixes=()
cleanup() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -k || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export WINEDEBUG=-all LC_ALL=C.UTF-8
failures=0

make_prefix() {  # VERSION: a prefix that reports that Windows version
  prefixes+=("$work/$1")
  WINEPREFIX=$work/$1 "$wine" winecfg -v "$1" >"$work/$1.log" 2>&1 || { cat "$work/$1.log"; exit 1; }
}

# Wine's console draws on the terminal: it hides and shows the cursor around the output and
# ends lines with CR LF. That is the terminal's rendering, not the program's bytes, so it goes;
# time stamps become <TIME>.
winepath_of() {  # PATH: the same file as Wine's Windows programs name it ("/" is drive Z:)
  printf 'Z:%s' "${1//\//\\}"
}

rendered() {
  sed -e 's/\x1b\[?25[lh]//g' -e 's/\r//g' \
    -e 's#[0-9]\{4\}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]#<TIME>#'
}

on_terminal() {  # COLUMNS VERSION PROGRAM ARGS...: a Windows program on a pseudo-terminal
  local columns=$1 version=$2
  shift 2
  (cd "$work" && script -qec "stty cols $columns; $(printf '%q ' env WINEPREFIX="$work/$version" \
    "$wine" "$@")" /dev/null </dev/null) | rendered
}

on_console() {  # VERSION ARGS...: the tool from cmd.exe on a terminal wide enough that no line wraps
  local version=$1
  shift
  on_terminal 500 "$version" cmd /c "$(winepath_of "$exe")" "$@"
}

redirected() {  # VERSION ARGS...: the program with standard output to a file
  local version=$1
  shift
  (cd "$work" && WINEPREFIX=$work/$version "$wine" "$exe" "$@" </dev/null >"$work/stdout" || true)
  rendered <"$work/stdout"
}

check() {  # NAME ACTUAL EXPECTED [prefix]: exact bytes, or only the beginning with "prefix"
  local actual=$2 expected=$3
  [ "${4:-}" = prefix ] && actual=${actual:0:${#expected}}
  if [ "$actual" = "$expected" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  actual:"; printf '%s' "$actual" | od -c | sed 's/^/    /'
    echo "  expected:"; printf '%s' "$expected" | od -c | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

printf 'a,b\n' >"$work/in.csv"
success_plain=$'[INFO] <TIME> output file written at: output.csv\n'

make_prefix win10
# $(...) would drop the line end, so each output gets an "x" behind it that is then cut.
out=$(on_console win10 -input in.csv; echo x)
check "Windows 10 console: the success title is coloured" "${out%x}" \
  $'\e[36m[INFO]\e[0m <TIME> output file written at: output.csv\n'
out=$(on_console win10 -input nope.csv; echo x)
check "Windows 10 console: the fatal title is coloured" "${out%x}" \
  $'\e[41m[FTAL]\e[0m <TIME> error while reading input file: open nope.csv: ' prefix
out=$(redirected win10 -input in.csv; echo x)
check "Windows 10, output redirected: plain" "${out%x}" "$success_plain"
out=$(NO_COLOR=1 on_console win10 -input in.csv; echo x)
check "Windows 10 console with NO_COLOR set: plain" "${out%x}" "$success_plain"
# The drop program's report is for people: only a failure is coloured.
out=$(on_terminal 500 win10 cmd /c "$(winepath_of "$drop_exe")" in.csv nope.csv; echo x)
check "Windows 10 console: the drop program's failure in red, nothing else coloured" "${out%x}" \
  $'output file written at: in-semicolon.csv\n\e[31merror while reading input file: open nope.csv: File not found.\e[0m\n1 file converted, 1 failed\n'
rm -f "$work/in-semicolon.csv"

# Standard error redirected to a file: the console must still be told to show the sequences,
# or a classic Windows 10 console prints "←[36m[INFO]←[0m". Wine shows them either way, so what
# the console was told is asked of it afterwards.
out=$(on_terminal 500 win10 "$console_mode" "$(winepath_of "$exe")" -input in.csv -log disable)
check "Windows 10 console, standard error redirected: colour switched on" "$out" \
  $'before: off\nafter: on'

make_prefix win7
out=$(on_console win7 -input in.csv; echo x)
check "Windows 7 console: plain" "${out%x}" "$success_plain"

# Text beyond ASCII on a console whose code page is not UTF-8 (Wine gives its console code page
# 437, as on an English Windows system): it must read as the same characters, and the same run
# redirected must give the UTF-8 bytes unchanged.
redirected_both() {  # VERSION ARGS...: both streams to one file
  local version=$1
  shift
  (cd "$work" && WINEPREFIX=$work/$version "$wine" "$exe" "$@" </dev/null >"$work/both" 2>&1 || true)
  rendered <"$work/both"
}
first_line() { printf '%s' "${1%%$'\n'*}"; }
cafe=$'caf\xc3\xa9.csv'
groesse=$'-gr\xc3\xb6\xc3\x9fe'
missing=$'\xc3\x9cbersicht \xe2\x82\xac.csv'
for run in console redirected; do
  if [ $run = console ]; then show=on_console; else show=redirected_both; fi
  out=$($show win7 -input in.csv -output "$cafe"; echo x)
  check "$run: a non-ASCII output path in the success line" "${out%x}" \
    "[INFO] <TIME> output file written at: $cafe"$'\n'
  out=$($show win7 -input in.csv "$groesse" 1; echo x)
  check "$run: a non-ASCII option name in a command-line error" "$(first_line "$out")" \
    "flag provided but not defined: $groesse"
  out=$($show win7 -input "$missing"; echo x)
  check "$run: a system error text about a non-ASCII path" "${out%x}" \
    "[FTAL] <TIME> error while reading input file: open $missing: File not found."$'\n'
done

# A line longer than the console takes in one write arrives whole, once: on a terminal wide
# enough that Wine's console does not wrap it.
long_name=-$(printf '\xc3\xa9%.0s' {1..5000})
out=$(on_terminal 20000 win7 cmd /c "$(winepath_of "$exe")" -input in.csv "$long_name" 1 || true)
check "console: a line of 5,000 accented characters, whole and once" "$(first_line "$out")" \
  "flag provided but not defined: $long_name"

# A program on a console of its own, as Explorer starts it for a drop or a double-click: Wine
# makes the pseudo-terminal the program's own console, as Explorer would. Each key of KEYS is
# typed only once one more prompt ("Press ...") shows; the whole run is bounded.
own_console() {  # KEYS PROGRAM ARGS...: what the console shows, and the exit status
  local keys=$1 program=$2 fifo=$work/keys output=$work/own-console pid k
  shift 2
  rm -f "$fifo"
  : >"$output"
  mkfifo "$fifo"
  exec 3<>"$fifo"
  (cd "$work" && timeout 150 script -qec "stty cols 500; $(printf '%q ' env \
    WINEPREFIX="$work/win7" WINEDLLOVERRIDES=winemenubuilder.exe=d "$wine" "$program" "$@"); \
    echo \"exit status \$?\"" /dev/null <"$fifo" >"$output" 2>&1) &
  pid=$!
  for ((k = 0; k < ${#keys}; k++)); do
    for _ in $(seq 1 300); do
      [ "$(grep -c 'Press ' "$output")" -gt "$k" ] && break
      grep -q 'exit status' "$output" && break
      sleep 0.2
    done
    # Not ended before the key.
    grep -q 'exit status' "$output" && { echo "(ended without waiting)"; break; }
    printf '%s' "${keys:k:1}" >&3
  done
  wait "$pid" || true
  exec 3>&-
  # Saving a shortcut, Wine asks drive Z: for its volume label, which the build machine's root
  # does not give, and says so on the terminal whatever WINEDEBUG holds: Wine's line, not the
  # program's.
  rendered <"$output" | grep -v '^wine: Read access denied for device' || true
}
drop_on_own_console() { own_console x "$drop_exe" "$@"; }
from_cmd() {  # PROGRAM ARGS...: a program started from cmd.exe, with its exit status
  local program=$1
  shift
  (cd "$work" && timeout 120 script -qec "stty cols 500; $(printf '%q ' env \
    WINEPREFIX="$work/win7" "$wine" cmd /c "$(winepath_of "$program")" "$@"); \
    echo \"exit status \$?\"" /dev/null </dev/null | rendered)
}

# The drop program ends with a prompt and waits for a key, so that the window stays until the
# user has read it.
printf 'a,b;c\n' >"$work/drop.csv"
out=$(drop_on_own_console drop.csv nope.csv)
check "drop program, console of its own: one line a file, a summary, then the key prompt" "$out" \
  $'output file written at: drop-semicolon.csv
error while reading input file: open nope.csv: File not found.
1 file converted, 1 failed
Press any key to close this window.
exit status 1'
rm -f "$work"/drop-semicolon*.csv

# Double-clicked, it offers the Send To menu. The shortcut is looked for where the shell keeps
# the user's Send To folder, and read back through the shell.
usage=$'Usage: semicsv-drop FILE...
Drop CSV files on semicsv-drop.exe, or send them to it from Explorer\'s Send To menu: each
FILE.csv is written as FILE-semicolon.csv beside it (its separator, a comma or a tab, is
found from its first lines).'
offer='Press S to add this program to the Send To menu of Explorer, or any other key to close this window.'
shortcuts() {
  (cd "$work" && WINEPREFIX=$work/win7 "$wine" "$shortcut_exe" </dev/null | rendered)
}
out=$(drop_on_own_console)
check "drop program double-clicked, another key: how to use it, the offer, nothing made" \
  "$out" "$usage"$'\n'"$offer"$'\nexit status 2'
check "another key: no shortcut" "$(shortcuts)" ""
sendto=$(WINEPREFIX=$work/win7 "$wine" "$shortcut_exe" folder </dev/null | rendered)
shortcut="$sendto\\CSV for Excel (semicsv).lnk"
made="$usage
$offer
added to the Send To menu: $shortcut
From now on, select CSV files or a folder in Explorer, right-click them and choose Send to > CSV for Excel (semicsv).
Press any key to close this window.
exit status 0"
for time in first second; do
  out=$(own_console sx "$drop_exe")
  check "drop program double-clicked, S ($time time): the shortcut made, and how to use it" \
    "$out" "$made"
  check "S ($time time): one shortcut, to the program" "$(shortcuts)" \
    "CSV for Excel (semicsv).lnk -> $(winepath_of "$drop_exe")"
done
# The program moved: the shortcut follows it.
mkdir -p "$work/moved"
cp "$drop_exe" "$work/moved/semicsv-drop.exe"
out=$(own_console Sx "$work/moved/semicsv-drop.exe")
check "S with Shift, the program moved: the shortcut remade" "$out" "$made"
check "the program moved: still one shortcut, to where it is now" "$(shortcuts)" \
  "CSV for Excel (semicsv).lnk -> $(winepath_of "$work/moved/semicsv-drop.exe")"
# Opened inside a zip file, Windows runs the program from the temporary folder: no offer, a word
# to extract the zip, and the good shortcut kept.
temp_unix=$(WINEPREFIX=$work/win7 "$wine" cmd /c echo %TEMP% </dev/null | rendered | tr -d '\r')
temp_unix=$(WINEPREFIX=$work/win7 "$wine" winepath -u "$temp_unix" </dev/null | rendered)
mkdir -p "$temp_unix/Temp1_semicsv-win64.zip"
cp "$drop_exe" "$temp_unix/Temp1_semicsv-win64.zip/semicsv-drop.exe"
out=$(own_console s "$temp_unix/Temp1_semicsv-win64.zip/semicsv-drop.exe")
check "double-clicked inside a zip: no offer, extract it first" "$out" "$usage
This program runs from a temporary folder, as it does when it is opened inside a zip file, so it is not added to the Send To menu. Extract the zip file first (right-click it, Extract All), then open semicsv-drop.exe where you extracted it.
Press any key to close this window.
exit status 2"
check "inside a zip: the shortcut made before is kept" "$(shortcuts)" \
  "CSV for Excel (semicsv).lnk -> $(winepath_of "$work/moved/semicsv-drop.exe")"
rm -rf "$temp_unix/Temp1_semicsv-win64.zip"
# Something else in the shortcut's place, which the program may not replace: the system's
# reason, and the window still waits.
sendto_unix=$(WINEPREFIX=$work/win7 "$wine" winepath -u "$sendto" </dev/null | rendered)
rm -f "$sendto_unix/CSV for Excel (semicsv).lnk"
mkdir "$sendto_unix/CSV for Excel (semicsv).lnk"
out=$(own_console sx "$drop_exe")
check "S, but the shortcut cannot be saved: why not, then the key prompt" "$out" \
  "$usage
$offer
could not add this program to the Send To menu: Access denied.
Press any key to close this window.
exit status 1"
rmdir "$sendto_unix/CSV for Excel (semicsv).lnk"
rm -f "$work"/drop-semicolon*.csv
out=$(from_cmd "$drop_exe")
check "drop program from cmd.exe with no file: how to use it, no offer, no wait" "$out" \
  "$usage"$'\nexit status 2'

# semicsv.exe started by Explorer, double-clicked or with a file dropped on it: its usual
# output, then a pointer to the drop program, and the window waits for a key.
pointer=$'To convert files without a console, drop them on semicsv-drop.exe, which comes with semicsv.exe.
Press any key to close this window (it closes by itself after a minute).'
semicsv_usage=$'Usage of PROGRAM:
  -delimiter string
    \tinput delimiter (default ",")
  -input string
    \tinput file path (mandatory)
  -log string
    \tlog level - debug, info, warn, error, fatal (default "info")
  -output string
    \toutput file path (default "output.csv")'
# The terminal shows a tab as blanks up to its next stop: runs of both become one blank.
usage_masked() { sed "s#^Usage of .*#Usage of PROGRAM:#" | tr -s ' \t' ' '; }
semicsv_usage=$(printf '%s' "$semicsv_usage" | usage_masked)
semicsv_failure() {  # ARGS...: semicsv.exe on a console of its own, failing, and a key typed
  own_console x "$exe" "$@" | usage_masked
}
out=$(semicsv_failure)
check "semicsv.exe double-clicked: usage, the fatal line, the pointer, the wait" "$out" \
  "$semicsv_usage"$'\n[FTAL] <TIME> input file path is required\n'"$pointer"$'\nexit status 1'
out=$(semicsv_failure drop.csv)
check "a file dropped on semicsv.exe: the same" "$out" \
  "$semicsv_usage"$'\n[FTAL] <TIME> input file path is required\n'"$pointer"$'\nexit status 1'
out=$(own_console "" "$exe" -input drop.csv -output own.csv)
check "semicsv.exe on a console of its own, converted: no pointer, no wait" "$out" \
  $'[INFO] <TIME> output file written at: own.csv\nexit status 0'
out=$(from_cmd "$exe" | usage_masked)
check "semicsv.exe from cmd.exe with no input: no pointer, no wait" "$out" \
  "$semicsv_usage"$'\n[FTAL] <TIME> input file path is required\nexit status 1'
# Nobody at the console, as in a scheduled task: the prompt ends by itself after a minute.
started=$(date +%s)
out=$(own_console "" "$exe" -input nope.csv)
waited=$(($(date +%s) - started))
check "semicsv.exe failing with nobody at its console: the pointer, then it ends by itself" \
  "$out" $'[FTAL] <TIME> error while reading input file: open nope.csv: File not found.\n'"$pointer"$'\nexit status 1'
if [ "$waited" -lt 55 ] || [ "$waited" -gt 120 ]; then
  echo "FAILED: the prompt of a failed run ends after a minute, not after $waited s"
  failures=$((failures + 1))
fi

# Started from cmd.exe, or with no console at all: it never waits (a bound, should it wait).
rm -f "$work"/drop-semicolon*.csv
out=$(cd "$work" && timeout 120 script -qec "$(printf '%q ' env WINEPREFIX="$work/win7" "$wine" \
  cmd /c "$(winepath_of "$drop_exe")" drop.csv)" /dev/null </dev/null | rendered)
check "drop program from cmd.exe: no prompt, no wait" "$out" \
  "output file written at: drop-semicolon.csv"
out=$(cd "$work" && timeout 120 env WINEPREFIX="$work/win7" "$wine" "$drop_exe" drop.csv \
  </dev/null 2>&1 | rendered)
# The same file a second time: its result is there, and no copy is made.
check "drop program without a console: no prompt, no wait" "$out" \
  "already converted: drop-semicolon.csv"

# Wine shows a Unix link as the file it leads to, and deletes that file through it: a link under
# the name of a stopped run's partial file must not cost the file it leads to, even one that
# begins as a result does, nor one of the same name elsewhere. A real leftover beside them goes.
mkdir -p "$work/links" "$work/elsewhere"
printf '\357\273\277kept;\n' >"$work/elsewhere/kept.csv"
printf '\357\273\277kept;\n' >"$work/elsewhere/same-semicolon.csv.semicsv-partial"
printf '\357\273\277a;b\n1,' >"$work/links/real-semicolon.csv.semicsv-partial"
ln -s "$work/elsewhere/kept.csv" "$work/links/link-semicolon.csv.semicsv-partial"
ln -s "$work/elsewhere/same-semicolon.csv.semicsv-partial" \
  "$work/links/same-semicolon.csv.semicsv-partial"
touch -d '2 hours ago' "$work/elsewhere"/* "$work/links/real-semicolon.csv.semicsv-partial"
printf 'a,b\n' >"$work/links/in.csv"
out=$(cd "$work/links" && timeout 120 env WINEPREFIX="$work/win7" "$wine" "$drop_exe" in.csv \
  </dev/null 2>&1 | rendered)
check "drop program beside links named as partial files: only the leftover goes" "$out" \
  "removed the unfinished file of a conversion that was stopped: real-semicolon.csv.semicsv-partial
output file written at: in-semicolon.csv"
check "drop program beside links named as partial files: what they lead to stays" \
  "$(cat "$work/elsewhere/kept.csv" "$work/elsewhere/same-semicolon.csv.semicsv-partial")" \
  $'\357\273\277kept;\n\357\273\277kept;'

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
