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
# The cases of their own (a folder the user may not write, a run killed part way, shared
# folders' lists, file-size limits, the drop program's new files) are write_paths_cases_test.sh.
# Usage: write_paths_test.sh SEMICSV FAULT_SHIM DROP PAUSE_SHIM
#   (as root; exits 77, skipped, otherwise)
# SEMICSV_WRITE_PATHS_TYPES may name fewer file systems, to try one by hand.
source "$(dirname "$0")/write_paths_lib.sh"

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

if [ "$failures" -ne 0 ]; then
  echo "$failures cases FAILED"
  exit 1
fi
echo "all cases passed"
