# What the write-paths tests share, sourced by each: the arguments, a work folder, the data and
# the results the tool must make, and the file systems made, filled and mounted afresh for each
# case. Usage (from a test): source write_paths_lib.sh SEMICSV FAULT_SHIM DROP PAUSE_SHIM
set -euo pipefail
tool=$(realpath "$1")
fault_shim=$(realpath "$2")
drop=$(realpath "$3")
pause_shim=$(realpath "$4")
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root to make and mount file systems"
  exit 77
fi

work=$(mktemp -d /var/tmp/semicsv-write-paths.XXXXXX)
mnt=$work/mnt
lower=$work/lower
mkdir "$mnt" "$lower"
# The tool and the fault, where other users may run and load them (the build may lie where
# only root may go, as under /root; a library that a user cannot read is not preloaded at all).
shared_bin=$(mktemp -d /var/tmp/semicsv-write-paths-bin.XXXXXX)
chmod 755 "$shared_bin"
cp "$tool" "$fault_shim" "$shared_bin/"
user_tool=$shared_bin/$(basename "$tool")
user_fault_shim=$shared_bin/$(basename "$fault_shim")
cleanup() {
  mountpoint -q "$work/other/o.csv" && umount "$work/other/o.csv"
  mountpoint -q "$work/other" && umount "$work/other"
  mountpoint -q "$mnt" && umount "$mnt"
  mountpoint -q "$lower" && umount "$lower"
  rm -rf "$work" "$shared_bin"
}
trap cleanup EXIT

# 2 MiB of CSV-like text with commas and semicolons, an older output of 350 KB (shorter than the
# result by more than 1 MiB) and one of 3 MiB (longer), and the results the tool must make with "," and with the
# empty delimiter (";" before the first character and after every one: the file doubles).
head -c 1536K /dev/urandom | base64 -w 120 | tr '+/' ',;' >"$work/data.csv"
head -c 256K /dev/urandom | base64 -w 80 >"$work/short-old.csv"
head -c 2304K /dev/urandom | base64 -w 80 >"$work/long-old.csv"
{ printf '\357\273\277'; tr ';,' '_;' <"$work/data.csv"; } >"$work/expected.csv"
{ printf '\357\273\277;'; tr ';' '_' <"$work/data.csv" | perl -0777 -pe 's/(.)/$1;/gs'; } \
  >"$work/expected-doubled.csv"

failures=0
fail() {
  echo "FAILED: $case_name: $*"
  failures=$((failures + 1))
}

# mount_fs TYPE: a fresh file system of that type at $mnt (FUSE: bindfs over an ext4 image at
# $lower); remount_fs TYPE: the same mounted afresh, to read back what reached the disk.
mount_fs() {
  rm -f "$work/image"
  case "$1" in
    tmpfs) mount -t tmpfs -o size=8m tmpfs "$mnt"; return ;;
    xfs) truncate -s 320M "$work/image" && mkfs.xfs -q "$work/image" ;;
    btrfs) truncate -s 128M "$work/image" && mkfs.btrfs -q "$work/image" ;;
    # No blocks kept for root, who runs the tool: the room left is what df says.
    ext2 | ext3 | ext4) truncate -s 16M "$work/image" && "mkfs.$1" -q -m 0 "$work/image" ;;
    fuse) truncate -s 16M "$work/image" && mkfs.ext4 -q -m 0 "$work/image" ;;
    fuse-btrfs) truncate -s 128M "$work/image" && mkfs.btrfs -q "$work/image" ;;
    fat) truncate -s 16M "$work/image" && mkfs.vfat "$work/image" ;;
  esac >/dev/null
  attach_fs "$1"
}
# attach_fs TYPE: the image mounted at $mnt (FUSE: through $lower).
attach_fs() {
  if [ "$1" = fuse ] || [ "$1" = fuse-btrfs ]; then
    mount -o loop "$work/image" "$lower"
    bindfs "$lower" "$mnt"
  elif [ "$1" = fat ]; then
    # FAT through FUSE: neither a rename that refuses to replace nor a second name.
    fusefat -o rw+ "$work/image" "$mnt"
  else
    mount -o loop "$work/image" "$mnt"
  fi
}
umount_fs() {
  umount "$mnt"
  if [ "$1" = fuse ] || [ "$1" = fuse-btrfs ]; then
    # The FUSE daemon lets go of the disk below only once it has ended, a moment after.
    local i
    for i in $(seq 50); do
      umount "$lower" 2>/dev/null && return
      sleep 0.1
    done
    umount "$lower"
  fi
}
remount_fs() {
  [ "$1" != tmpfs ] || return 0  # its content lives only while it is mounted
  umount_fs "$1"
  attach_fs "$1"
}

# leave_room MIB: a filler takes all the free space but MIB MiB; with 0, every block a file can
# still get.
leave_room() {
  sync
  local avail
  avail=$(df -B1K --output=avail "$mnt" | tail -n 1 | tr -d ' ')
  if [ "$avail" -gt $(($1 * 1024)) ]; then
    dd if=/dev/zero of="$mnt/filler" bs=1K count=$((avail - $1 * 1024)) status=none \
      2>/dev/null || true
  fi
  if [ "$1" -eq 0 ]; then
    dd if=/dev/zero of="$mnt/filler-tail" bs=1K oflag=sync status=none 2>/dev/null || true
  fi
  sync
}

# end_case NAMES: fails the case where a file other than NAMES (an extended regular expression),
# the fillers and lost+found is left on the disk; otherwise says it held, with the caller's
# $status.
end_case() {
  local names
  names=$(cd "$mnt" && ls -A | grep -v -x -E "$1|filler|filler-tail|lost\+found" || true)
  [ -z "$names" ] || fail "files left behind: $names"
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
}
