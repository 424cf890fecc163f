#!/usr/bin/env bash
# A nearly full disk on each Linux file system that users have: converting onto an existing file
# (the input itself, or another output) must either succeed with the right bytes, the file
# keeping its inode, or fail with the file exactly as it was. Each case runs on a small image of
# its own, mounted through a loop device, filled until only so much space is left; the file is
# read back after a fresh mount, so what is compared is what reached the disk.
# Usage: full_disk_test.sh SEMICSV CLONE_FAULT_SHIM   (as root; exits 77, skipped, otherwise)
set -euo pipefail
tool=$(realpath "$1")
clone_fault_shim=$(realpath "$2")
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root to make and mount file systems"
  exit 77
fi

work=$(mktemp -d /var/tmp/semicsv-full-disk.XXXXXX)
mnt=$work/mnt
mkdir "$mnt"
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  rm -rf "$work"
}
trap cleanup EXIT

# 24 MiB of random CSV-like text with commas and semicolons, and what the tool must make of it.
head -c 18M /dev/urandom | base64 -w 200 | tr '+/' ',;' >"$work/data.csv"
{ printf '\357\273\277'; tr ';,' '_;' <"$work/data.csv"; } >"$work/expected.csv"
size_mib=$((($(stat -c %s "$work/data.csv") + 1048575) / 1048576))

failures=0
fail() {
  echo "FAILED: $case_name: $*"
  failures=$((failures + 1))
}

# make_fs TYPE: a fresh file system of that type, mounted at $mnt.
make_fs() {
  rm -f "$work/image"
  case "$1" in
    btrfs) truncate -s 200M "$work/image" && mkfs.btrfs -q "$work/image" ;;
    xfs) truncate -s 320M "$work/image" && mkfs.xfs -q "$work/image" ;;
    ext4) truncate -s 96M "$work/image" && mkfs.ext4 -q "$work/image" ;;
  esac >/dev/null
  mount -o loop "$work/image" "$mnt"
}

# fill_until MIB: a filler file takes all the free space but MIB MiB.
fill_until() {
  sync
  local avail
  avail=$(df -B1M --output=avail "$mnt" | tail -n 1 | tr -d ' ')
  if [ "$avail" -gt "$1" ]; then
    dd if=/dev/zero of="$mnt/filler" bs=1M count=$((avail - $1)) status=none 2>/dev/null || true
  fi
  sync
}

# run_case NAME TYPE MIB_LEFT SETUP: SETUP is "same" (the input is the output), "other" (an
# existing output that is not the input) or "reflinked" (the input is the output, and a second
# file shares its blocks).
run_case() {
  case_name="$1 ($2, $3 MiB left, file of $size_mib MiB)"
  local type=$2 left=$3 setup=$4 output=d.csv
  make_fs "$type"
  cp "$work/data.csv" "$mnt/d.csv"
  case "$setup" in
    other)
      output=o.csv
      # An older output somewhat longer than the new one, so that it must also be cut.
      { tr 'a-z' 'A-Z' <"$work/data.csv"; head -c 100001 "$work/data.csv"; } >"$mnt/o.csv"
      ;;
    reflinked) cp --reflink=always "$mnt/d.csv" "$mnt/copy.csv" ;;
  esac
  cp "$mnt/$output" "$work/before"
  fill_until "$left"
  local inode status=0 stdout failures_before=$failures
  inode=$(stat -c %i "$mnt/$output")
  stdout=$(cd "$mnt" && "$tool" -input d.csv -output "$output") || status=$?
  # Read back from the disk, not from the cache.
  umount "$mnt"
  mount -o loop "$work/image" "$mnt"
  local names
  names=$(cd "$mnt" && ls -A | grep -v -x -E 'd\.csv|o\.csv|copy\.csv|filler|lost\+found' || true)
  [ -z "$names" ] || fail "files left behind: $names"
  if [ "$status" -eq 0 ]; then
    cmp -s "$mnt/$output" "$work/expected.csv" || fail "converted, but the output is wrong"
    [ "$(stat -c %i "$mnt/$output")" = "$inode" ] || fail "the output has a new inode"
    [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: converted"
  elif [ "$status" -eq 1 ]; then
    cmp -s "$mnt/$output" "$work/before" || fail "failed and left the file changed ($stdout)"
    case "$stdout" in
      *"error while writing output file: write $output: no space left on device") ;;
      *) fail "failed with another report: $stdout" ;;
    esac
    [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: refused, file unchanged"
  else
    fail "exit status $status: $stdout"
  fi
  if [ "$setup" = reflinked ]; then
    cmp -s "$mnt/copy.csv" "$work/data.csv" || fail "the file that shared its blocks changed"
  fi
  umount "$mnt"
}

for left in 3 10 20 40; do
  run_case "the input converted onto itself" btrfs "$left" same
done
for left in 3 20 40; do
  run_case "an existing output" btrfs "$left" other
done
for left in 3 10; do
  run_case "a reflinked input converted onto itself" xfs "$left" reflinked
  run_case "the input converted onto itself" ext4 "$left" same
done
run_case "a reflinked input converted onto itself" btrfs 10 reflinked

# The one failure that can leave the old file changed: the device fails while the result's
# blocks are being moved into it (the shim makes every clone report EIO once it is done). The
# result, already whole on the disk, must then be kept under a name the report gives.
case_name="a clone that fails (btrfs)"
failures_before=$failures
make_fs btrfs
cp "$work/data.csv" "$mnt/d.csv"
status=0
stdout=$(cd "$mnt" && LD_PRELOAD=$clone_fault_shim "$tool" -input d.csv -output d.csv) || status=$?
[ "$status" -eq 1 ] || fail "exit status $status"
case "$stdout" in
  *"error while writing output file: write d.csv: input/output error; the converted data is kept in d.csv.semicsv-new") ;;
  *) fail "report: $stdout" ;;
esac
cmp -s "$mnt/d.csv.semicsv-new" "$work/expected.csv" || fail "the kept result is not the converted data"
[ "$(stat -c %a "$mnt/d.csv.semicsv-new")" = 600 ] || fail "the kept result may be read by others"
[ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: the whole result kept and named"
umount "$mnt"

if [ "$failures" -ne 0 ]; then
  echo "$failures cases FAILED"
  exit 1
fi
echo "all cases passed"
