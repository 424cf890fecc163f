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
# expected_of INPUT OUTPUT: what the tool must make of INPUT.
expected_of() { { printf '\357\273\277'; tr ';,' '_;' <"$1"; } >"$2"; }
head -c 18M /dev/urandom | base64 -w 200 | tr '+/' ',;' >"$work/data.csv"
expected_of "$work/data.csv" "$work/expected.csv"
size_mib=$((($(stat -c %s "$work/data.csv") + 1048575) / 1048576))

failures=0
fail() {
  echo "FAILED: $case_name: $*"
  failures=$((failures + 1))
}
# judge STATUS STDOUT FILE EXPECTED BEFORE OUTPUT: the promise, read back from FILE: converted
# with the EXPECTED bytes, or refused with the file exactly as it was BEFORE and the full-disk
# report for OUTPUT (the path as the tool was given it).
judge() {
  local status=$1 stdout=$2 file=$3 expected=$4 before=$5 output=$6
  if [ "$status" -eq 0 ]; then
    cmp -s "$file" "$expected" || fail "converted, but the output is wrong"
  elif [ "$status" -eq 1 ]; then
    cmp -s "$file" "$before" || fail "failed and left the file changed ($stdout)"
    case "$stdout" in
      *"error while writing output file: write $output: no space left on device") ;;
      *) fail "failed with another report: $stdout" ;;
    esac
  else
    fail "exit status $status: $stdout"
  fi
}

# make_fs TYPE [MKFS_OPTION...]: a fresh file system of that type, mounted at $mnt.
make_fs() {
  local type=$1
  shift
  rm -f "$work/image"
  case "$type" in
    btrfs) truncate -s 200M "$work/image" && mkfs.btrfs -q "$@" "$work/image" ;;
    xfs) truncate -s 320M "$work/image" && mkfs.xfs -q "$@" "$work/image" ;;
    ext4) truncate -s 96M "$work/image" && mkfs.ext4 -q "$@" "$work/image" ;;
  esac >/dev/null
  mount -o loop "$work/image" "$mnt"
}
# remount OPTIONS: the image mounted afresh with these mount options ("" for none).
remount() {
  umount "$mnt"
  mount -o "loop${1:+,$1}" "$work/image" "$mnt"
}

# fill_until MIB: a filler file takes all the free space but MIB MiB; with 0, every block that a
# file can still get.
fill_until() {
  sync
  local avail
  avail=$(df -B1M --output=avail "$mnt" | tail -n 1 | tr -d ' ')
  if [ "$avail" -gt "$1" ]; then
    dd if=/dev/zero of="$mnt/filler" bs=1M count=$((avail - $1)) status=none 2>/dev/null || true
  fi
  if [ "$1" -eq 0 ]; then
    dd if=/dev/zero of="$mnt/filler-tail" bs=4096 oflag=sync status=none 2>/dev/null || true
  fi
  sync
}

# run_case NAME TYPE MIB_LEFT SETUP: SETUP is "same" (the input is the output), "other" (an
# existing output that is not the input), "reflinked" (the input is the output, and a second
# file shares its blocks), or "nocow-snapshot" (the input is the output, in a folder marked
# no-copy-on-write in a subvolume of which a read-only snapshot shares its blocks, as hourly
# snapshots do) and "nocow-snapshot-deleted" (the same, the snapshot deleted just before).
run_case() {
  case_name="$1 ($2, $3 MiB left, file of $size_mib MiB)"
  local type=$2 left=$3 setup=$4 dir=.
  make_fs "$type"
  case "$setup" in
    nocow-snapshot*)
      btrfs subvolume create "$mnt/vol" >/dev/null
      mkdir "$mnt/vol/db"
      chattr +C "$mnt/vol/db"
      dir=vol/db
      ;;
  esac
  local input=$dir/d.csv output=$dir/d.csv
  cp "$work/data.csv" "$mnt/$input"
  case "$setup" in
    other)
      output=o.csv
      # An older output somewhat longer than the new one, so that it must also be cut.
      { tr 'a-z' 'A-Z' <"$work/data.csv"; head -c 100001 "$work/data.csv"; } >"$mnt/o.csv"
      ;;
    reflinked) cp --reflink=always "$mnt/d.csv" "$mnt/copy.csv" ;;
    nocow-snapshot*)
      sync
      btrfs subvolume snapshot -r "$mnt/vol" "$mnt/snapshot" >/dev/null
      [ "$setup" != nocow-snapshot-deleted ] || btrfs subvolume delete "$mnt/snapshot" >/dev/null
      ;;
  esac
  cp "$mnt/$output" "$work/before"
  fill_until "$left"
  local inode status=0 stdout failures_before=$failures
  inode=$(stat -c %i "$mnt/$output")
  stdout=$(cd "$mnt" && "$tool" -input "$input" -output "$output") || status=$?
  # Read back from the disk, not from the cache.
  umount "$mnt"
  mount -o loop "$work/image" "$mnt"
  local names
  names=$(cd "$mnt" && ls -A . "$dir" |
    grep -v -x -E '|.*:|d\.csv|o\.csv|copy\.csv|filler|lost\+found|vol|snapshot' || true)
  [ -z "$names" ] || fail "files left behind: $names"
  judge "$status" "$stdout" "$mnt/$output" "$work/expected.csv" "$work/before" "$output"
  if [ "$status" -eq 0 ]; then
    [ "$(stat -c %i "$mnt/$output")" = "$inode" ] || fail "the output has a new inode"
  fi
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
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
for left in 3 10 40; do
  run_case "a no-copy-on-write input that a snapshot shares, onto itself" btrfs "$left" \
    nocow-snapshot
  run_case "a no-copy-on-write input that a deleted snapshot shared, onto itself" btrfs "$left" \
    nocow-snapshot-deleted
done

# The shapes an existing output has on btrfs, beyond a plain file: reached through a link (from
# the same file system, or from another one where the link lives), marked no-copy-on-write
# (chattr +C) or made before its folder was so marked, marked so in a subvolume of which an
# hourly read-only snapshot shares its blocks (or did until the snapshot was deleted, which
# leaves them shared until btrfs has cleaned up), and made before the file system was mounted
# with the options of the run (nodatasum, say), with results shorter than one block, of exactly
# one block and one byte longer, onto an older, longer content. All cases of one image run
# first, with plenty of space or with the data space filled, then the image is mounted afresh
# and each output is checked: converted with the right bytes, keeping its inode, owner, mode and
# link, or (only where the space is filled) refused with the file exactly as it was.
shapes=(plain link-same link-other nocow cow-in-nocow-folder nocow-in-compressed-folder
  nocow-snapshot nocow-snapshot-deleted)
results=(6 4096 4097)
old_size=20000
# setup_shape SHAPE NAME: the old output of the case, owned by someone else with its own mode;
# prints the output path as the tool is given it (from $mnt).
setup_shape() {
  local shape=$1 name=$2 file
  case "$shape" in
    plain | nocow | made-before-mount) file=$mnt/$name.csv ;;
    link-same) mkdir -p "$mnt/sub" && file=$mnt/sub/$name.csv ;;
    link-other) file=$mnt/$name.csv ;;
    cow-in-nocow-folder) mkdir -p "$mnt/nocow" && file=$mnt/nocow/$name.csv ;;
    nocow-in-compressed-folder) mkdir "$mnt/compressed-$name" && file=$mnt/compressed-$name/$name.csv ;;
    nocow-snapshot*)
      btrfs subvolume create "$mnt/vol-$name" >/dev/null
      mkdir "$mnt/vol-$name/db"
      chattr +C "$mnt/vol-$name/db"
      file=$mnt/vol-$name/db/$name.csv
      ;;
  esac
  : >"$file"
  case "$shape" in nocow | nocow-in-compressed-folder) chattr +C "$file" ;; esac
  head -c "$old_size" "$work/old.csv" >>"$file"
  chown 1234:1234 "$file"
  chmod 640 "$file"
  # A folder marked after its file was made: files made in it now are no-copy-on-write.
  [ "$shape" != cow-in-nocow-folder ] || chattr +C "$mnt/nocow"
  # A folder set to be compressed after its no-copy-on-write file was made.
  [ "$shape" != nocow-in-compressed-folder ] || chattr +c "$mnt/compressed-$name"
  case "$shape" in
    nocow-snapshot*)
      sync
      btrfs subvolume snapshot -r "$mnt/vol-$name" "$mnt/snapshot-$name" >/dev/null
      [ "$shape" != nocow-snapshot-deleted ] ||
        btrfs subvolume delete "$mnt/snapshot-$name" >/dev/null
      ;;
  esac
  case "$shape" in
    plain | nocow | made-before-mount) echo "$name.csv" ;;
    link-same) ln -s "sub/$name.csv" "$mnt/$name.csv" && echo "$name.csv" ;;
    link-other) ln -s "$file" "$work/links/$name.csv" && echo "$work/links/$name.csv" ;;
    cow-in-nocow-folder) echo "nocow/$name.csv" ;;
    nocow-in-compressed-folder) echo "compressed-$name/$name.csv" ;;
    nocow-snapshot*) echo "vol-$name/db/$name.csv" ;;
  esac
}

# shape_image SPACE [OPTIONS]: every shape and result on one fresh btrfs image, SPACE "plenty"
# or "none", converted with the file system mounted with OPTIONS.
shape_image() {
  local space=$1 options=${2:-} shape result name output
  make_fs btrfs
  rm -rf "$work/links" "$work/shapes"
  mkdir "$work/links" "$work/shapes"
  local cases=()
  # The one shape made before the file system is mounted with OPTIONS, then the others.
  for shape in made-before-mount mount-with-options "${shapes[@]}"; do
    if [ "$shape" = mount-with-options ]; then
      remount "$options"
      continue
    fi
    for result in "${results[@]}"; do
      name=$shape-$result
      output=$(setup_shape "$shape" "$name")
      head -c $((result - 3)) "$work/data.csv" >"$mnt/in-$name.csv"
      cases+=("$name|$output")
    done
  done
  [ "$space" = plenty ] || fill_until 0
  local entry status stdout
  for entry in "${cases[@]}"; do
    name=${entry%%|*}
    output=${entry#*|}
    (cd "$mnt" && realpath "$output") >"$work/shapes/$name.file"
    cp "$(cat "$work/shapes/$name.file")" "$work/shapes/$name.before"
    stat -c '%i %u %g %a' "$(cat "$work/shapes/$name.file")" >"$work/shapes/$name.identity"
    status=0
    stdout=$(cd "$mnt" && "$tool" -input "in-$name.csv" -output "$output") || status=$?
    echo "$status" >"$work/shapes/$name.status"
    echo "$stdout" >"$work/shapes/$name.stdout"
    echo "$output" >"$work/shapes/$name.output"
  done
  umount "$mnt"
  mount -o loop "$work/image" "$mnt"
  local file expected
  for entry in "${cases[@]}"; do
    name=${entry%%|*}
    case_name="$name (btrfs${options:+ -o $options}, $space space)"
    local failures_before=$failures
    file=$(cat "$work/shapes/$name.file")
    output=$(cat "$work/shapes/$name.output")
    status=$(cat "$work/shapes/$name.status")
    stdout=$(cat "$work/shapes/$name.stdout")
    expected=$work/shapes/$name.expected
    expected_of "$mnt/in-$name.csv" "$expected"
    if [ "$status" -eq 0 ]; then
      cmp -s "$file" "$expected" || fail "converted, but the output is wrong"
      [ "$(stat -c '%i %u %g %a' "$file")" = "$(cat "$work/shapes/$name.identity")" ] ||
        fail "the output changed its inode, owner or mode"
    elif [ "$status" -eq 1 ] && [ "$space" != plenty ]; then
      cmp -s "$file" "$work/shapes/$name.before" || fail "failed and left the file changed ($stdout)"
      case "$stdout" in
        *"error while writing output file: write $output: no space left on device") ;;
        *) fail "failed with another report: $stdout" ;;
      esac
    else
      fail "exit status $status: $stdout (the file now holds $(stat -c %s "$file") bytes)"
    fi
    case "$name" in
      link-same-*) [ -L "$mnt/$name.csv" ] || fail "the link is gone" ;;
      link-other-*) [ -L "$work/links/$name.csv" ] || fail "the link is gone" ;;
    esac
    [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
  done
  local names
  names=$(cd "$mnt" && find . -name '*semicsv*')
  [ -z "$names" ] || { case_name="btrfs, $space space"; fail "files left behind: $names"; }
  umount "$mnt"
}
head -c 100000 /dev/urandom | base64 -w 100 | tr '+/' ';,' >"$work/old.csv"
for options in "" nodatasum compress-force=zstd; do
  shape_image plenty "$options"
  shape_image none "$options"
done

# The failures that can leave the old file changed: the device fails while the result's blocks
# are being moved into it (the shim makes every clone report EIO once it is done), or the cut of
# the padding and the old tail after it is refused. The result, already whole on the disk, must
# then be kept under a name the report gives, with the output's owner, group and mode; where no
# name can be made, the report must say that the output may be damaged.
# clone_fault_case NAME INPUT OUTPUT KEPT [WRAPPER...]: KEPT is the name the report must give,
# or "" for none. $fail_step is the step the shim fails ("" for the clone, or "cut"), and
# $reason the system's reason for it.
fail_step=
reason="input/output error"
clone_fault_case() {
  case_name="a ${fail_step:-clone} that fails: $1 (btrfs)"
  local input=$2 output=$3 kept=$4 status=0 stdout expected failures_before=$failures names_before
  shift 4
  names_before=$(cd "$mnt" && find . -name '*semicsv-new*')
  expected=$work/expected-$input
  expected_of "$mnt/$input" "$expected"
  local identity
  identity=$(stat -c '%u %g %a' "$mnt/$output")
  stdout=$(cd "$mnt" && "$@" env LD_PRELOAD="$clone_fault_shim" SEMICSV_FAIL_STEP="$fail_step" \
    "$work/bin/semicsv" -input "$input" -output "$output") || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status"
  local report="error while writing output file: write $output: $reason; the output may be damaged"
  if [ -n "$kept" ]; then
    [ "$stdout" = "${stdout%"$report, and the converted data is kept in $kept"}" ] &&
      fail "report: $stdout"
    cmp -s "$mnt/$kept" "$expected" || fail "the kept result is not the converted data"
    [ "$(stat -c '%u %g %a' "$mnt/$kept")" = "$identity" ] ||
      fail "the kept result has not the output's owner, group and mode"
    rm -f "$mnt/$kept"
  else
    [ "$stdout" = "${stdout%"$report, and the converted data could not be kept"}" ] &&
      fail "report: $stdout"
  fi
  local names
  names=$(cd "$mnt" && find . -name '*semicsv-new*')
  [ "$names" = "$names_before" ] || fail "files left behind: $names"
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: ${kept:-nothing} kept, and said so"
}
# The tool and the shim where an ordinary user may run them (the build may lie under /root).
mkdir "$work/bin"
cp "$tool" "$work/bin/semicsv"
cp "$clone_fault_shim" "$work/bin/"
clone_fault_shim=$work/bin/$(basename "$clone_fault_shim")
chmod 755 "$work" "$work/bin"
make_fs btrfs
chmod 777 "$mnt"
cp "$work/data.csv" "$mnt/d.csv"
clone_fault_case "the input onto itself" d.csv d.csv d.csv.semicsv-new
# An older output longer than the result, which is cut after the clone; the result ends inside
# a block.
head -c 4094 "$work/data.csv" >"$mnt/short.csv"
head -c "$old_size" "$work/old.csv" >"$mnt/o.csv"
clone_fault_case "onto a longer output" short.csv o.csv o.csv.semicsv-new
# A name of 251 bytes: the kept name is cut to the 255 bytes a name may have, at a character.
long=$(printf '\303\251%.0s' $(seq 1 123))x.csv
head -c "$old_size" "$work/old.csv" >"$mnt/$long"
clone_fault_case "a name of 251 bytes" short.csv "$long" \
  "$(printf '\303\251%.0s' $(seq 1 121)).semicsv-new"
# No /proc, as in an empty root: root can still name the result, and so can the user who made
# it since Linux 6.10. /proc is hidden by an empty tmpfs in a mount namespace of its own, made
# private first so that nothing reaches the machine's (not "/": in a chroot, such as CI's roots,
# "/" is no mount point).
no_proc=(unshare --mount --propagation unchanged
  sh -c 'mount --make-private /proc && mount -t tmpfs none /proc && exec "$@"' sh)
clone_fault_case "no /proc, as root" short.csv o.csv o.csv.semicsv-new "${no_proc[@]}"
kept=
IFS=. read -r major minor _ < <(uname -r)
[ "$major" -lt 6 ] || { [ "$major" -eq 6 ] && [ "$minor" -lt 10 ]; } || kept=o.csv.semicsv-new
chown 65534:65534 "$mnt/o.csv"
clone_fault_case "no /proc, as an ordinary user" short.csv o.csv "$kept" "${no_proc[@]}" \
  setpriv --reuid=65534 --regid=65534 --clear-groups
# Every name the result could be kept under is taken.
touch "$mnt/o.csv.semicsv-new"
for attempt in $(seq 2 100); do touch "$mnt/o.csv.semicsv-new-$attempt"; done
clone_fault_case "every name taken" short.csv o.csv ""
rm -f "$mnt"/o.csv.semicsv-new*
# The cut after the clone, refused as a nearly full btrfs can refuse even to shorten a file, of
# someone else's output that root converts: its owner must be able to read the kept result.
fail_step=cut
reason="no space left on device"
head -c "$old_size" "$work/old.csv" >"$mnt/o.csv"
chown 1234:1234 "$mnt/o.csv"
chmod 640 "$mnt/o.csv"
clone_fault_case "someone else's longer output" short.csv o.csv o.csv.semicsv-new
# An output the user may change in a folder where the user may make no file: without a file
# beside it there is no safe way to replace it on btrfs, so the run fails and leaves it as it was.
case_name="a writable output in a folder the user may not write (btrfs)"
failures_before=$failures
mkdir -m 755 "$mnt/locked"
head -c "$old_size" "$work/old.csv" >"$mnt/locked/o.csv"
chown 65534:65534 "$mnt/locked/o.csv"
cp "$mnt/locked/o.csv" "$work/before"
status=0
stdout=$(cd "$mnt" && setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$work/bin/semicsv" -input short.csv -output locked/o.csv) || status=$?
[ "$status" -eq 1 ] || fail "exit status $status: $stdout"
case "$stdout" in
  *"error while writing output file: write locked/o.csv: permission denied; btrfs needs a new file beside the output, on its file system, to replace it safely") ;;
  *) fail "report: $stdout" ;;
esac
cmp -s "$mnt/locked/o.csv" "$work/before" || fail "failed and left the file changed"
[ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: refused, file unchanged"
umount "$mnt"

# A file mounted onto its path (as a container is given one): from another subvolume of the same
# btrfs it is cloned into like any other; from another file system no file can be made beside
# it on its own, so it is refused with the file as it was.
make_fs btrfs
btrfs subvolume create "$mnt/data" >/dev/null
btrfs subvolume create "$mnt/app" >/dev/null
head -c 4094 "$work/data.csv" >"$mnt/short.csv"
expected_of "$mnt/short.csv" "$work/expected-short"
mkdir "$work/other-fs"
mount -t tmpfs -o size=1m tmpfs "$work/other-fs"
for target in "$mnt/app" "$work/other-fs"; do
  case_name="an output mounted onto a path in $([ "$target" = "$mnt/app" ] &&
    echo "another subvolume" || echo "another file system")"
  failures_before=$failures
  head -c "$old_size" "$work/old.csv" >"$mnt/data/o.csv"
  cp "$mnt/data/o.csv" "$work/before"
  touch "$target/o.csv"
  mount --bind "$mnt/data/o.csv" "$target/o.csv"
  status=0
  stdout=$("$tool" -input "$mnt/short.csv" -output "$target/o.csv") || status=$?
  umount "$target/o.csv"
  if [ "$target" = "$mnt/app" ]; then
    [ "$status" -eq 0 ] || fail "exit status $status: $stdout"
    cmp -s "$mnt/data/o.csv" "$work/expected-short" || fail "converted, but the output is wrong"
  else
    [ "$status" -eq 1 ] || fail "exit status $status: $stdout"
    case "$stdout" in
      *"write $target/o.csv: invalid cross-device link; btrfs needs a new file beside the output, on its file system, to replace it safely") ;;
      *) fail "report: $stdout" ;;
    esac
    cmp -s "$mnt/data/o.csv" "$work/before" || fail "failed and left the file changed"
  fi
  [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
done
umount "$work/other-fs"
umount "$mnt"

# overlayfs (as containers use it) over a nearly full btrfs: the file lies in the upper layer,
# or only in the lower one until the write copies it up. overlayfs does not name the file
# system below, so the run must find that the file can be cloned, and clone it.
ovl=$work/overlay
mkdir "$ovl"
for where in upper lower; do
  for left in 1 3 40; do
    case_name="the input converted onto itself through overlayfs, in its $where layer ($left MiB left)"
    failures_before=$failures
    make_fs btrfs
    mkdir "$mnt/lower" "$mnt/upper" "$mnt/work"
    head -c 8M "$work/data.csv" >"$mnt/$where/d.csv"
    cp "$mnt/$where/d.csv" "$work/before"
    expected_of "$work/before" "$work/expected-overlay"
    fill_until "$left"
    mount -t overlay overlay \
      -o "lowerdir=$mnt/lower,upperdir=$mnt/upper,workdir=$mnt/work" "$ovl"
    status=0
    stdout=$(cd "$ovl" && "$tool" -input d.csv -output d.csv) || status=$?
    umount "$ovl"
    remount ""
    # What the merged view shows: the upper file where there is one.
    file=$mnt/upper/d.csv
    [ -e "$file" ] || file=$mnt/lower/d.csv
    judge "$status" "$stdout" "$file" "$work/expected-overlay" "$work/before" d.csv
    cmp -s "$mnt/lower/d.csv" "$work/before" 2>/dev/null || [ "$where" = upper ] ||
      fail "the lower layer changed"
    [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
    umount "$mnt"
  done
done

# A file-size limit (ulimit -f, soft and hard) below, at and above the result, onto an older
# output shorter and longer than it, on ext4 and on btrfs, where the padding of a whole block
# must not count against it: the file is converted, or refused with "file too large" and left
# exactly as it was, and the process is never ended by SIGXFSZ.
for type in ext4 btrfs; do
  make_fs "$type"
  head -c 5117 "$work/data.csv" >"$mnt/in.csv"  # a result of 5120 bytes, not a whole block
  expected_of "$mnt/in.csv" "$work/expected-limit"
  for old in 100 20000; do
    for limit in 5119 5120 5121; do
      case_name="a file-size limit of $limit bytes, onto $old bytes ($type)"
      failures_before=$failures
      head -c "$old" "$work/old.csv" >"$mnt/o.csv"
      cp "$mnt/o.csv" "$work/before"
      status=0
      stdout=$(cd "$mnt" && prlimit --fsize="$limit" -- "$tool" -input in.csv -output o.csv) ||
        status=$?
      if [ "$limit" -lt 5120 ]; then
        [ "$status" -eq 1 ] || fail "exit status $status: $stdout"
        case "$stdout" in
          *"error while writing output file: write o.csv: file too large") ;;
          *) fail "report: $stdout" ;;
        esac
        cmp -s "$mnt/o.csv" "$work/before" || fail "failed and left the file changed"
      else
        [ "$status" -eq 0 ] || fail "exit status $status: $stdout"
        cmp -s "$mnt/o.csv" "$work/expected-limit" || fail "converted, but the output is wrong"
      fi
      [ "$failures" -ne "$failures_before" ] || echo "ok: $case_name: exit status $status"
    done
  done
  names=$(cd "$mnt" && find . -name '*semicsv*')
  [ -z "$names" ] || fail "files left behind: $names"
  umount "$mnt"
done

# A file of many compressed pieces (compress-force makes pieces of 128 KiB) converted onto
# itself where the space is nearly gone: data and the records of where it lies share the space
# (mixed groups), so that, as the space left shrinks, the run meets the end of the room for the
# result's data, then for the records the clone needs, part way through a file of hundreds of
# pieces. Each must end converted, or refused with the file exactly as it was.
head -c 30M /dev/urandom | base64 -w 200 | tr '+/' ',;' >"$work/many.csv"
expected_of "$work/many.csv" "$work/expected-many"
for left_kib in 42500 42800 43100 43400 43700 44000 44300 46000; do
  case_name="a file of many compressed pieces, $left_kib KiB left"
  failures_before=$failures
  rm -f "$work/image"
  truncate -s 300M "$work/image"
  mkfs.btrfs -q --mixed "$work/image" >/dev/null
  mount -o loop,compress-force=zstd "$work/image" "$mnt"
  cp "$work/many.csv" "$mnt/many.csv"
  sync
  avail=$(df -B1K --output=avail "$mnt" | tail -n 1 | tr -d ' ')
  if [ "$avail" -gt "$left_kib" ]; then
    dd if=/dev/urandom of="$mnt/filler" bs=1K count=$((avail - left_kib)) status=none \
      2>/dev/null || true
  fi
  sync
  pieces=$(filefrag "$mnt/many.csv" | awk '{print $2}')
  status=0
  stdout=$(cd "$mnt" && "$tool" -input many.csv -output many.csv) || status=$?
  remount ""
  judge "$status" "$stdout" "$mnt/many.csv" "$work/expected-many" "$work/many.csv" many.csv
  names=$(cd "$mnt" && find . -name '*semicsv*')
  [ -z "$names" ] || fail "files left behind: $names"
  [ "$failures" -ne "$failures_before" ] ||
    echo "ok: $case_name, $pieces pieces: exit status $status"
  umount "$mnt"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures cases FAILED"
  exit 1
fi
echo "all cases passed"
