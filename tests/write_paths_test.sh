#!/usr/bin/env bash
# Every way the output is written, on a disk left with no room, some room, and room to spare: the
# run ends with the output converted exactly, or refused with a plain full-disk report and the
# file exactly as it was, its length too (a new output: none, or empty). With room to spare,
# every case converts. The ways, by file system:
#   ext4, xfs, tmpfs: the space reserved, the file rewritten where it lies;
#   ext2, ext3: no reservation, the part past the old end written first;
#   btrfs: written beside, then cloned into the file;
#   FUSE (bindfs over ext4, whose fallocate is "not supported", as for ntfs-3g and sshfs): a
#   file system the tool cannot know, written whole beside the file first;
#   FUSE over btrfs (bindfs over btrfs, what a share of a copy-on-write server is): the same,
#   where a rewrite in place needs new blocks for every block it overwrites.
# Each case runs on a fresh image, mounted through a loop device; the file is read back after a
# fresh mount, so what is compared is what reached the disk.
# The drop program's results, which are always new files, are written the same ways, under a
# partial name first: they must take their name whole, or leave nothing but the input.
# Usage: write_paths_test.sh SEMICSV FAULT_SHIM DROP PAUSE_SHIM
#   (as root; exits 77, skipped, otherwise)
# SEMICSV_WRITE_PATHS_TYPES may name fewer file systems, to try one by hand.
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

# run_case TYPE SHAPE ROOM: SHAPE is one of
#   longer-result   an older output shorter than the result
#   shorter-result  an older output longer than the result
#   new             no output yet
#   onto-itself     the input converted onto itself (three bytes longer: the mark)
#   doubled         the input converted onto itself with the empty delimiter
#   hard-linked     an older, shorter output with a second name
#   symlink         an older, shorter output reached through a symbolic link
#   sparse          an older, shorter output that ends in a hole of 1 MiB, which needs blocks
#                   when it is overwritten
#   xattr           an older, shorter output with an extended attribute and an access control
#                   list, which a new file in its place would not have
#   linked-onto-itself   the input converted onto itself, with a second name: no rename serves
#   mounted-onto-itself  the same, reached through a path it is mounted onto (as a container
#                        is given a file), where a rename is refused as busy
#   others-onto-itself   the same, the input another user's in a folder of their group, converted
#                        by a member of it: a new file could not be given its owner
# ROOM is "none", "some" (1 MiB, less than any result needs), "result" (3 MiB: room for the
# result, not for the result and the input beside it), "both" (5 MiB: room for both, not for
# a rewrite in place on copy-on-write blocks as well) or "plenty" (all of the disk).
run_case() {
  local type=$1 shape=$2 room=$3
  case_name="$shape on $type, $room room"
  local failures_before=$failures input=d.csv output=o.csv file=o.csv expected=$work/expected.csv
  local args=() as=()
  mount_fs "$type"
  cp "$work/data.csv" "$mnt/d.csv"
  case "$shape" in
    longer-result | hard-linked | symlink) cp "$work/short-old.csv" "$mnt/o.csv" ;;
    sparse) cp "$work/short-old.csv" "$mnt/o.csv" && truncate -s +1M "$mnt/o.csv" ;;
    xattr) cp "$work/short-old.csv" "$mnt/o.csv" ;;
    shorter-result) cp "$work/long-old.csv" "$mnt/o.csv" ;;
    onto-itself) output=d.csv file=d.csv ;;
    doubled) output=d.csv file=d.csv expected=$work/expected-doubled.csv args=(-delimiter "") ;;
    *-onto-itself) output=d.csv file=d.csv ;;
  esac
  case "$shape" in
    hard-linked) ln "$mnt/o.csv" "$mnt/other-name.csv" ;;
    linked-onto-itself) ln "$mnt/d.csv" "$mnt/other-name.csv" ;;
    symlink) ln -s o.csv "$mnt/link.csv" && output=link.csv ;;
    mounted-onto-itself)
      touch "$mnt/m.csv"
      mount --bind "$mnt/d.csv" "$mnt/m.csv"
      input=m.csv output=m.csv
      ;;
    others-onto-itself)
      # A folder of group 1234's, and one of its members who is not the file's owner.
      chgrp 1234 "$mnt" && chmod 2775 "$mnt"
      as=(setpriv --reuid=4321 --regid=1234 --clear-groups --)
      ;;
  esac
  if [ -e "$mnt/$file" ]; then
    chown 1234:1234 "$mnt/$file"
    chmod 640 "$mnt/$file"
    [ "$shape" != others-onto-itself ] || chmod 660 "$mnt/$file"
    if [ "$shape" = xattr ]; then
      # The list gives one other user the right to write; the mode's group bits are its mask.
      setfattr -n user.origin -v export "$mnt/$file"
      setfacl -m u:4321:rw "$mnt/$file"
    fi
    cp "$mnt/$file" "$work/before"
    stat -c '%u %g %a' "$mnt/$file" >"$work/before.stat"
  else
    rm -f "$work/before"
  fi
  case "$room" in
    none) leave_room 0 ;;
    some) leave_room 1 ;;
    result) leave_room 3 ;;
    both) leave_room 5 ;;
  esac
  local identity=
  [ ! -e "$mnt/$file" ] || identity=$(stat -c '%i %u %g %a' "$mnt/$file")
  local status=0 stdout
  stdout=$(cd "$mnt" && "${as[@]}" "$tool" -input "$input" -output "$output" "${args[@]}") ||
    status=$?
  ! mountpoint -q "$mnt/m.csv" || umount "$mnt/m.csv"
  remount_fs "$type"

  if [ "$status" -eq 0 ]; then
    cmp -s "$mnt/$file" "$expected" || fail "converted, but the output is wrong"
    if [ -n "$identity" ]; then
      local now
      now=$(stat -c '%i %u %g %a' "$mnt/$file")
      # Written beside and renamed, the file has a new inode; everything else is kept.
      case "$type/$shape" in
        fuse*/hard-linked | fuse*/xattr | fuse*/*-onto-itself | btrfs/*) ;;
        fuse*/* | ext2/sparse | ext3/sparse) identity="${now%% *} ${identity#* }" ;;
      esac
      [ "$now" = "$identity" ] || fail "identity (inode, owner, group, mode) $identity became $now"
    fi
  elif [ "$status" -eq 1 ] && [ "$room" != plenty ]; then
    # A new output may find no room for the file itself. Where the output is rewritten in
    # place on a file system that may need room for that, a rewrite stopped part way leaves the
    # output's content as it was whole beside it, under the name the report gives.
    case "$stdout" in
      *"error while writing output file: write $output: no space left on device") ;;
      *"error while writing output file: write $output: no space left on device; the output may be damaged, and its content as it was is kept in $output.semicsv-original")
        case "$type/$shape" in
          fuse*/hard-linked | fuse*/xattr | fuse*/*-onto-itself) ;;
          *) fail "rewritten in place where it need not be: $stdout" ;;
        esac
        cmp -s "$mnt/$file.semicsv-original" "$work/before" ||
          fail "the content kept as it was is not the output as it was"
        # The output's owner, group and mode; no group bits where they were an access control
        # list's mask.
        local kept_identity
        kept_identity=$(cat "$work/before.stat")
        [ "$shape" != xattr ] || kept_identity="${kept_identity% *} 600"
        [ "$(stat -c '%u %g %a' "$mnt/$file.semicsv-original")" = "$kept_identity" ] ||
          fail "the content kept as it was has not the output's owner, group and mode"
        mv "$mnt/$file.semicsv-original" "$mnt/$file"
        ;;
      *"error while writing output file: open $output: no space left on device")
        [ "$shape" = new ] || fail "failed with another report: $stdout" ;;
      *) fail "failed with another report: $stdout" ;;
    esac
    if [ -e "$work/before" ]; then
      cmp -s "$mnt/$file" "$work/before" ||
        fail "failed and left the file changed: $(stat -c %s "$mnt/$file") bytes, were $(stat -c %s "$work/before")"
    elif [ -s "$mnt/$file" ]; then
      fail "failed and left a new output of $(stat -c %s "$mnt/$file") bytes"
    fi
  else
    fail "exit status $status: $stdout"
  fi
  case "$shape" in
    hard-linked) cmp -s "$mnt/o.csv" "$mnt/other-name.csv" || fail "the two names differ" ;;
    linked-onto-itself) cmp -s "$mnt/d.csv" "$mnt/other-name.csv" || fail "the two names differ" ;;
    symlink) [ -L "$mnt/link.csv" ] || fail "the link is gone" ;;
    xattr)
      [ "$(getfattr --only-values -n user.origin "$mnt/$file" 2>/dev/null)" = export ] ||
        fail "the extended attribute is gone"
      getfacl -c "$mnt/$file" 2>/dev/null | grep -q -x 'user:4321:rw-' ||
        fail "the access control list is gone"
      ;;
  esac
  end_case 'd\.csv|o\.csv|other-name\.csv|link\.csv|m\.csv'
  umount_fs "$type"
}

for type in ${SEMICSV_WRITE_PATHS_TYPES:-ext4 ext2 ext3 xfs tmpfs btrfs fuse fuse-btrfs}; do
  [ "$type" != fat ] || continue  # files there have no owner, mode or second name to keep
  if [ "$type" = fuse-btrfs ]; then
    # The shapes where no rename serves, and two where one does, through every room.
    for shape in onto-itself longer-result linked-onto-itself mounted-onto-itself \
      others-onto-itself hard-linked xattr; do
      for room in none some result both plenty; do
        run_case "$type" "$shape" "$room"
      done
    done
    continue
  fi
  shapes=(longer-result shorter-result new onto-itself doubled hard-linked symlink sparse xattr)
  # Where the output is rewritten where it lies, its names, mounts and owner change nothing;
  # by clone, and beside it, each is a way of its own.
  case "$type" in
    btrfs | fuse) shapes+=(linked-onto-itself mounted-onto-itself others-onto-itself) ;;
  esac
  for shape in "${shapes[@]}"; do
    for room in none some plenty; do
      run_case "$type" "$shape" "$room"
    done
  done
done

# A device that fails part way through overwriting the old bytes (the shim writes half of a
# write over a file's start and reports EIO): the output may be damaged, and the report must say
# so and name the file beside it that holds the whole result, with the output's owner, group and
# mode; on FUSE, where no rename serves, the file that holds the output's content as it was,
# with its owner and group. Where the output is replaced by a rename, nothing old is
# overwritten, and it converts.
# fault_case TYPE SHAPE: SHAPE as for run_case (longer-result or hard-linked).
fault_case() {
  local type=$1 shape=$2
  case_name="$shape on $type, the device failing while the old bytes are overwritten"
  local failures_before=$failures status=0 stdout
  mount_fs "$type"
  cp "$work/data.csv" "$mnt/d.csv"
  cp "$work/short-old.csv" "$mnt/o.csv"
  chown 1234:1234 "$mnt/o.csv"
  chmod 640 "$mnt/o.csv"
  # The second name made last: the attributes that FUSE keeps may still show one link.
  [ "$shape" != hard-linked ] || ln "$mnt/o.csv" "$mnt/other-name.csv"
  stdout=$(cd "$mnt" && LD_PRELOAD=$fault_shim SEMICSV_FAIL_STEP=overwrite \
    "$tool" -input d.csv -output o.csv) || status=$?
  remount_fs "$type"
  if [ "$type" = fuse ] && [ "$shape" != hard-linked ]; then
    [ "$status" -eq 0 ] || fail "exit status $status: $stdout"
    cmp -s "$mnt/o.csv" "$work/expected.csv" || fail "converted, but the output is wrong"
  elif [ "$type" = fuse ]; then
    [ "$status" -eq 1 ] || fail "exit status $status: $stdout"
    case "$stdout" in
      *"error while writing output file: write o.csv: input/output error; the output may be damaged, and its content as it was is kept in o.csv.semicsv-original") ;;
      *) fail "report: $stdout" ;;
    esac
    cmp -s "$mnt/o.csv.semicsv-original" "$work/short-old.csv" ||
      fail "the content kept as it was is wrong"
    [ "$(stat -c '%u %g %a' "$mnt/o.csv.semicsv-original")" = "1234 1234 640" ] ||
      fail "the content kept as it was has not the output's owner, group and mode"
  else
    [ "$status" -eq 1 ] || fail "exit status $status: $stdout"
    case "$stdout" in
      *"error while writing output file: write o.csv: input/output error; the output may be damaged, and the converted data is kept in o.csv.semicsv-new") ;;
      *) fail "report: $stdout" ;;
    esac
    cmp -s "$mnt/o.csv.semicsv-new" "$work/expected.csv" || fail "the kept result is wrong"
    [ "$(stat -c '%u %g %a' "$mnt/o.csv.semicsv-new")" = "1234 1234 640" ] ||
      fail "the kept result has not the output's owner, group and mode"
  fi
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
  umount_fs "$type"
}
for type in ext4 ext2 tmpfs fuse; do
  fault_case "$type" longer-result
done
fault_case fuse hard-linked


# begin_fuse_case NAME OLD: a case of its own on FUSE, with the input d.csv and the older
# output OLD (a file of $work) as o.csv; end_fuse_case WHAT: its line, if it held.
begin_fuse_case() {
  case_name="$1 (fuse)"
  failures_before=$failures
  mount_fs fuse
  cp "$work/data.csv" "$mnt/d.csv"
  cp "$work/$2" "$mnt/o.csv"
}
end_fuse_case() {
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: $1"
  umount_fs fuse
}

# Another user's output in a folder of their group, converted by a member of the group who is
# not its owner, the device failing part way: the owner, who cannot be given the kept copy, can
# still read it through the group, and restore the output.
begin_fuse_case "another user's output, the device failing while it is rewritten" short-old.csv
chgrp 1234 "$mnt" && chmod 2775 "$mnt"
chown 1234:1234 "$mnt/o.csv" && chmod 660 "$mnt/o.csv"
ln "$mnt/o.csv" "$mnt/other-name.csv"
status=0
stdout=$(cd "$mnt" && setpriv --reuid=4321 --regid=1234 --clear-groups -- env \
  LD_PRELOAD="$user_fault_shim" SEMICSV_FAIL_STEP=overwrite "$user_tool" -input d.csv \
  -output o.csv) ||
  status=$?
[ "$status" -eq 1 ] || fail "exit status $status: $stdout"
case "$stdout" in
  *"; the output may be damaged, and its content as it was is kept in o.csv.semicsv-original") ;;
  *) fail "report: $stdout" ;;
esac
[ "$(stat -c '%g %a' "$mnt/o.csv.semicsv-original")" = "1234 660" ] ||
  fail "the content kept as it was has not the output's group and mode"
(cd "$mnt" && setpriv --reuid=1234 --regid=1234 --clear-groups -- cat o.csv.semicsv-original) |
  cmp -s - "$work/short-old.csv" || fail "the output's owner cannot read its content as it was"
end_fuse_case "the content as it was kept, readable by the output's owner"

# The same in a folder whose list gives its new files to one more user, who may not read the
# output: the copy of its content takes that list, and must not let that user read it.
begin_fuse_case "an output in a folder with a default list, the device failing" short-old.csv
chown 1234:1234 "$mnt/o.csv" && chmod 640 "$mnt/o.csv"
ln "$mnt/o.csv" "$mnt/other-name.csv"
setfacl -d -m u:4322:r "$lower" && setfacl -m u:4322:rx "$lower"
status=0
stdout=$(cd "$mnt" && LD_PRELOAD=$fault_shim SEMICSV_FAIL_STEP=overwrite \
  "$tool" -input d.csv -output o.csv) || status=$?
[ "$status" -eq 1 ] || fail "exit status $status: $stdout"
[ -e "$mnt/o.csv.semicsv-original" ] || fail "report: $stdout"
if (cd "$mnt" && setpriv --reuid=4322 --regid=4322 --clear-groups -- cat o.csv.semicsv-original \
  >/dev/null 2>&1); then
  fail "a user of the folder's list reads the output's content, which they may not read"
fi
end_fuse_case "the content as it was kept, not readable through the folder's list"

# Where no rename serves, the output's content kept beside it is no part of the result: a
# file-size limit that the result fits does not refuse it where the limit may be lifted (a soft
# one), and where it may not (a hard one below the old content), the run fails with the file as
# it was and says why. A sparse output's holes are copied as holes, so that a disk with room for
# the result and the data converts.
for hard in "" -H; do
  begin_fuse_case "a second name and a ${hard:+hard }file-size limit the result fits" long-old.csv
  ln "$mnt/o.csv" "$mnt/other-name.csv"
  status=0
  limit=$(( ($(stat -c %s "$work/expected.csv") + 1023) / 1024 + 1 ))
  stdout=$(cd "$mnt" && ulimit -S ${hard} -f "$limit" && "$tool" -input d.csv -output o.csv) ||
    status=$?
  if [ -z "$hard" ]; then
    [ "$status" -eq 0 ] || fail "exit status $status: $stdout"
    cmp -s "$mnt/o.csv" "$work/expected.csv" || fail "the output is not converted"
  else
    [ "$status" -eq 1 ] || fail "exit status $status: $stdout"
    case "$stdout" in
      *"write o.csv: file too large; this file system needs the output's content kept beside it while it is rewritten in place, and the file-size limit leaves no room for that copy") ;;
      *) fail "report: $stdout" ;;
    esac
    cmp -s "$mnt/o.csv" "$work/long-old.csv" || fail "failed and left the file changed"
  fi
  names=$(cd "$mnt" && ls -A | grep -v -x -E 'd\.csv|o\.csv|other-name\.csv|lost\+found' || true)
  [ -z "$names" ] || fail "files left behind: $names"
  end_fuse_case "exit status $status"
done
begin_fuse_case "a second name and a hole of 64 MiB, the disk nearly full" short-old.csv
truncate -s +64M "$mnt/o.csv"
ln "$mnt/o.csv" "$mnt/other-name.csv"
leave_room 6
status=0
stdout=$(cd "$mnt" && "$tool" -input d.csv -output o.csv) || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $stdout"
cmp -s "$mnt/o.csv" "$work/expected.csv" || fail "the output is not converted"
end_fuse_case "exit status $status"

# A writable output in a folder where the user may make no file, on a file system the tool
# cannot know: without a file beside it there is no safe way to replace it, so the run fails
# and leaves it as it was.
begin_fuse_case "a writable output in a folder the user may not write" short-old.csv
mkdir -m 755 "$mnt/locked"
mv "$mnt/o.csv" "$mnt/locked/o.csv"
chown 65534:65534 "$mnt/locked/o.csv"
status=0
stdout=$(cd "$mnt" && setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$tool" -input d.csv -output locked/o.csv) || status=$?
[ "$status" -eq 1 ] || fail "exit status $status: $stdout"
case "$stdout" in
  *"error while writing output file: write locked/o.csv: permission denied; this file system needs a new file beside the output, in its folder, to replace it safely") ;;
  *) fail "report: $stdout" ;;
esac
cmp -s "$mnt/locked/o.csv" "$work/short-old.csv" || fail "failed and left the file changed"
end_fuse_case "refused, file unchanged"

# A run killed part way through writing the new file beside the output (the shim writes half of
# it, then kills the process): the output is as it was, and nothing beside it looks like a whole
# result.
begin_fuse_case "a run killed part way" long-old.csv
# (The shell's word that its child was killed is not wanted among the test's lines.)
{ status=$(cd "$mnt" && { LD_PRELOAD=$fault_shim SEMICSV_FAIL_STEP=kill \
  "$tool" -input d.csv -output o.csv >/dev/null 2>&1; echo $?; }); } 2>/dev/null
[ "$status" -eq 137 ] || fail "exit status $status, not killed"
cmp -s "$mnt/o.csv" "$work/long-old.csv" || fail "the output changed"
names=$(cd "$mnt" && ls -A | grep -v -x -E 'd\.csv|o\.csv|lost\+found|o\.csv\.semicsv-partial' || true)
[ -z "$names" ] || fail "files left behind: $names"
end_fuse_case "the output as it was"

# An output with extended attributes, rewritten in place once the result was found to fit and its
# content as it was is kept beside it: while the rewrite runs, that file is the only whole copy
# of it, and a drop into the folder must not take it for what a stopped run left, however old it
# looks. Once the rewrite is done it goes. (The run pauses at its third write: the result
# beside and the copy of the old content take one each.)
begin_fuse_case "the content as it was beside an output rewritten in place" short-old.csv
mv "$mnt/o.csv" "$mnt/r-semicolon.csv"
setfattr -n user.origin -v export "$mnt/r-semicolon.csv"
rm -f "$work/paused" "$work/resume"
(cd "$mnt" && exec env -i LD_PRELOAD="$pause_shim" SEMICSV_PAUSED="$work/paused" \
  SEMICSV_RESUME="$work/resume" SEMICSV_PAUSE_AFTER=2 "$tool" -input d.csv \
  -output r-semicolon.csv -log disable >"$work/inplace.out" 2>&1) &
pid=$!
for i in $(seq 600); do
  [ ! -e "$work/paused" ] || break
  sleep 0.1
done
[ -e "$work/paused" ] || fail "the run never paused"
names=$(cd "$mnt" && ls -A | grep -v -x -E 'd\.csv|r-semicolon\.csv|r-semicolon\.csv\.semicsv-original|lost\+found' || true)
[ -z "$names" ] || fail "beside the output while it is rewritten: $names"
cmp -s "$mnt/r-semicolon.csv.semicsv-original" "$work/short-old.csv" ||
  fail "the content as it was is not kept whole beside the output"
touch -d '2 hours ago' "$mnt/r-semicolon.csv.semicsv-original"
printf 'c,d\n' >"$mnt/other.csv"
stdout=$(cd "$mnt" && env -i "$drop" other.csv) || fail "drop: $stdout"
[ "$stdout" = "output file written at: other-semicolon.csv" ] || fail "drop's report: $stdout"
[ -e "$mnt/r-semicolon.csv.semicsv-original" ] || fail "the content as it was was removed"
touch "$work/resume"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/inplace.out")"
cmp -s "$mnt/r-semicolon.csv" "$work/expected.csv" || fail "the output is not converted"
names=$(cd "$mnt" && ls -A | grep -v -x -E 'd\.csv|r-semicolon\.csv|other\.csv|other-semicolon\.csv|lost\+found' || true)
[ -z "$names" ] || fail "files left behind: $names"
end_fuse_case "exit status $status, the content as it was kept until the rewrite ended"

# An output reached through a link from a working folder whose path is longer than the system
# takes whole (4096 bytes): the new file must still go beside the file the link leads to.
begin_fuse_case "a link from a working folder of a path over 4096 bytes" short-old.csv
# Made and entered a folder at a time: the system takes no path of that length whole.
long=$(printf 'f%.0s' $(seq 1 250))
status=0
stdout=$(cd "$work" && for _ in $(seq 1 18); do mkdir "$long" && cd "$long"; done &&
  ln -s "$mnt/o.csv" link.csv && "$tool" -input "$mnt/d.csv" -output link.csv &&
  { [ -L link.csv ] || echo "the link is gone"; }) || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $stdout"
case "$stdout" in *"the link is gone"*) fail "the link is gone" ;; esac
cmp -s "$mnt/o.csv" "$work/expected.csv" || fail "the file the link leads to is not converted"
rm -rf "${work:?}/$long"
end_fuse_case "exit status $status"

# An ext2 output with a hole in it (so written beside), mounted onto its path from another file
# system, as a container is given a file: a new file beside that path lies on the other file
# system and says nothing of the room on the output's, so the run refuses, with the file as it
# was, whether the output's disk is full or not.
for room in none plenty; do
  case_name="a holed ext2 output mounted onto a path on tmpfs, $room room"
  failures_before=$failures
  mount_fs ext2
  mkdir -p "$work/other"
  mount -t tmpfs -o size=4m tmpfs "$work/other"
  { head -c 4096 "$work/short-old.csv"; head -c 4096 /dev/zero | tr '\0' x; } >"$mnt/o.csv"
  fallocate -p -o 4096 -l 4096 "$mnt/o.csv"
  cp "$mnt/o.csv" "$work/before"
  touch "$work/other/o.csv"
  mount --bind "$mnt/o.csv" "$work/other/o.csv"
  [ "$room" != none ] || leave_room 0
  status=0
  stdout=$(head -c 12000 "$work/data.csv" >"$work/small.csv" &&
    "$tool" -input "$work/small.csv" -output "$work/other/o.csv") || status=$?
  umount "$work/other/o.csv"
  [ "$status" -eq 1 ] || fail "exit status $status: $stdout"
  case "$stdout" in
    *"write $work/other/o.csv: invalid cross-device link; this file system needs a new file beside the output, in its folder, to replace it safely") ;;
    *) fail "report: $stdout" ;;
  esac
  remount_fs ext2
  cmp -s "$mnt/o.csv" "$work/before" || fail "failed and left the file changed"
  names=$(ls -A "$work/other" | grep -v -x o.csv || true)
  [ -z "$names" ] || fail "files left behind: $names"
  umount "$work/other"
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: refused, file unchanged"
  umount_fs ext2
done

# drop_case TYPE ROOM (TYPE also fat): the drop program on 2 MiB of dates that grow (1/15/2024 gives
# 2024-01-15) and decimals, its result new beside the input.
{
  for month in 1 2 3 4 5 6 7 8 9 10 11 12; do
    seq 1 3000 | awk -v m="$month" '{ printf "%d/%d/2024,%d.%02d,\"item, %d\"\n", m, $1 % 28 + 1, $1, $1 % 100, $1 }'
  done
} >"$work/drop.csv"
mkdir "$work/drop-expected"
cp "$work/drop.csv" "$work/drop-expected/d.csv"
(cd "$work/drop-expected" && env -i "$drop" d.csv >/dev/null)
drop_case() {
  local type=$1 room=$2
  case_name="the drop program on $type, $room room"
  local failures_before=$failures status=0 stdout
  mount_fs "$type"
  cp "$work/drop.csv" "$mnt/d.csv"
  case "$room" in
    none) leave_room 0 ;;
    some) leave_room 1 ;;
  esac
  stdout=$(cd "$mnt" && env -i "$drop" d.csv) || status=$?
  remount_fs "$type"
  if [ "$status" -eq 0 ]; then
    cmp -s "$mnt/d-semicolon.csv" "$work/drop-expected/d-semicolon.csv" ||
      fail "converted, but the result is wrong"
  elif [ "$status" -eq 1 ] && [ "$room" != plenty ]; then
    case "$type/$stdout" in
      *"error while writing output file: write d-semicolon.csv: no space left on device" | \
        *"error while writing output file: open d-semicolon.csv: no space left on device") ;;
      # fusefat reports a write that does not fit in its own way, which differs by release
      # (operation not permitted, input/output error).
      fat/*"error while writing output file: write d-semicolon.csv: "*) ;;
      *) fail "failed with another report: $stdout" ;;
    esac
  else
    fail "exit status $status: $stdout"
  fi
  cmp -s "$mnt/d.csv" "$work/drop.csv" || fail "the input changed"
  end_case 'd\.csv|d-semicolon\.csv'
  umount_fs "$type"
}
for type in ${SEMICSV_WRITE_PATHS_TYPES:-ext4 ext2 ext3 xfs tmpfs btrfs fuse fat}; do
  for room in none some plenty; do
    drop_case "$type" "$room"
  done
done

# drop_race_case TYPE: a file saved under the result's name while the drop program writes (the
# pause shim holds the run before its first byte) is kept, and the result takes the next name.
# bindfs takes a second name for a rename that replaces nothing, FAT neither.
drop_race_case() {
  local type=$1
  case_name="the drop program on $type, its result's name taken while it writes"
  local failures_before=$failures status=0 stdout pid i
  mount_fs "$type"
  printf 'a,b\n1.5,x\n' >"$mnt/in.csv"
  rm -f "$work/paused" "$work/resume"
  (cd "$mnt" && exec env -i LD_PRELOAD="$pause_shim" SEMICSV_PAUSED="$work/paused" \
    SEMICSV_RESUME="$work/resume" "$drop" in.csv >"$work/race.out") &
  pid=$!
  for i in $(seq 600); do
    [ ! -e "$work/paused" ] || break
    sleep 0.1
  done
  printf 'my edits\n' >"$mnt/in-semicolon.csv"
  # A second drop into the folder meanwhile removes what a stopped run left, however old, but
  # not the partial file of the run that is still writing, however old it looks.
  printf '\357\273\277a;b\n1,' >"$mnt/old-semicolon.csv.semicsv-partial"
  touch -d '2 hours ago' "$mnt/old-semicolon.csv.semicsv-partial" \
    "$mnt/in-semicolon.csv.semicsv-partial"
  printf 'c,d\n' >"$mnt/other.csv"
  stdout=$(cd "$mnt" && env -i "$drop" other.csv) || fail "second drop: $stdout"
  case "$stdout" in
    *"removed the unfinished file of a conversion that was stopped: old-semicolon.csv.semicsv-partial"*"output file written at: other-semicolon.csv") ;;
    *) fail "second drop's report: $stdout" ;;
  esac
  [ -e "$mnt/in-semicolon.csv.semicsv-partial" ] || fail "the running drop's partial file was removed"
  [ ! -e "$mnt/old-semicolon.csv.semicsv-partial" ] || fail "the leftover stayed"
  touch "$work/resume"
  wait "$pid" || status=$?
  stdout=$(cat "$work/race.out")
  [ "$status" -eq 0 ] || fail "exit status $status: $stdout"
  case "$stdout" in
    *"output file written at: in-semicolon (2).csv (1 number written for a decimal comma)") ;;
    *) fail "report: $stdout" ;;
  esac
  [ "$(cat "$mnt/in-semicolon.csv")" = "my edits" ] || fail "the file under the result's name changed"
  printf '\357\273\277a;b\n1,5;x\n' | cmp -s - "$mnt/in-semicolon (2).csv" || fail "the result is wrong"
  end_case 'in\.csv|in-semicolon\.csv|in-semicolon \(2\)\.csv|other\.csv|other-semicolon\.csv'
  umount_fs "$type"
}
for type in ${SEMICSV_WRITE_PATHS_TYPES:-ext4 fuse fat}; do
  drop_race_case "$type"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures cases FAILED"
  exit 1
fi
echo "all cases passed"
