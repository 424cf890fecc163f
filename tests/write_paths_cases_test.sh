#!/usr/bin/env bash
# The write's ways on shapes of their own, each a case on a fresh disk: on a file system the tool
# cannot know (FUSE), another user's output, a folder with a default list, file-size limits, a
# hole, a folder the user may not write, a run killed part way, the copy of an output's content
# while it is rewritten, a link from a long path, and an output mounted onto its path from
# another file system; then the drop program's results, which are always new files, written the
# same ways under a partial name first: they must take their name whole, or leave nothing but
# the input.
# Usage: write_paths_cases_test.sh SEMICSV FAULT_SHIM DROP PAUSE_SHIM
#   (as root; exits 77, skipped, otherwise)
# SEMICSV_WRITE_PATHS_TYPES may name fewer file systems for the drop program's cases.
source "$(dirname "$0")/write_paths_lib.sh"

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

# An output that others may read, but whose list shuts one user out: the copy of its content,
# which has no list, must not let that user read it through its mode, nor, as it cannot tell
# them apart, the other users.
begin_fuse_case "an output whose list shuts a user out, the device failing" short-old.csv
chmod 644 "$mnt/o.csv"
ln "$mnt/o.csv" "$mnt/other-name.csv"
setfacl -m u:4323:--- "$lower/o.csv"
status=0
stdout=$(cd "$mnt" && LD_PRELOAD=$fault_shim SEMICSV_FAIL_STEP=overwrite \
  "$tool" -input d.csv -output o.csv) || status=$?
[ "$status" -eq 1 ] || fail "exit status $status: $stdout"
[ -e "$lower/o.csv.semicsv-original" ] || fail "report: $stdout"
cmp -s "$lower/o.csv.semicsv-original" "$work/short-old.csv" ||
  fail "the content kept is not the output as it was"
if (cd "$lower" && setpriv --reuid=4323 --regid=4323 --clear-groups -- cat \
  o.csv.semicsv-original >/dev/null 2>&1); then
  fail "a user whom the output's list shuts out reads its content kept beside it"
fi
# Without the list, others in general cannot be told from the one it shuts out.
[ "$(stat -c '%a' "$lower/o.csv.semicsv-original")" = 600 ] ||
  fail "the content kept as it was has mode $(stat -c '%a' "$lower/o.csv.semicsv-original")"
end_fuse_case "the content as it was kept, not readable by a user the output's list shuts out"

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
