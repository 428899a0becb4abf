#!/usr/bin/env bash
# SIGKILL at random moments while an archive of the sample diskette is installed into a
# writable disk image (MBR, FAT16) by `kaldo-install --install`: every time the image is byte
# for byte the old one or the new one, fsck.fat -n finds it clean, the record of installations
# holds only whole entries (one more at most, and none for an image left as it was), and a
# later run sweeps what a killed one left.
# KALDO_KILL_ROUNDS sets the count (a few here; 200 by hand).
#   bash image_kill_test.sh BUILD_DIR
set -u
build=${1:?usage: image_kill_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
for t in mkfs.fat fsck.fat mmd mdir python3; do
    command -v $t >/dev/null || { echo "skipped: $t is missing (tools/setup --tests)"; exit 77; }
done
rounds=${KALDO_KILL_ROUNDS:-6}
src=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/kaldo-kill.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
export TMPDIR=$work MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

# A 20 MB disk: the partition entry written byte for byte, FAT16 from sector 2048.
img=$work/disk.img
truncate -s 20M "$img"
printf '\x80\xfe\xff\xff\x06\xfe\xff\xff\x00\x08\x00\x00\x00\x98\x00\x00' |
    dd of="$img" bs=1 seek=446 conv=notrunc 2>/dev/null
printf '\x55\xaa' | dd of="$img" bs=1 seek=510 conv=notrunc 2>/dev/null
mkfs.fat -F 16 --offset 2048 "$img" >/dev/null || fail "mkfs.fat"
mmd -i "$img@@1048576" ::/TREIBER || fail "mmd"
cp "$img" "$work/old.img"
clean() {
    dd if="$img" of="$work/part.img" bs=512 skip=2048 2>/dev/null
    fsck.fat -n "$work/part.img" >"$work/fsck.log" 2>&1
}
record=$work/state/kaldo-install/installed.jsonl
# One simple command, so that a background start's pid is the program's own.
run=(env -u TERM XDG_STATE_HOME="$work/state" "$prog" --drive "A=$src/share/diskette"
    --drive "C=$img,rw" --install WORD55 --to 'C:\TREIBER')
install() { "${run[@]}" </dev/null >/dev/null; }
# The installations in the record; fails on a line that is not a whole JSON object.
entries() {
    [ -e "$record" ] || { echo 0; return; }
    python3 -c 'import json, sys
n = 0
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    n += e["kind"] == "install"
print(n)' "$record"
}

t0=$(date +%s%N)
install || fail "the installation failed"
t1=$(date +%s%N)
cp "$img" "$work/new.img"
cmp -s "$work/old.img" "$work/new.img" && fail "the installation changed nothing"
mdir -i "$img@@1048576" ::/TREIBER | grep -q 'LIESMICH TXT' || fail "no LIESMICH.TXT in the image"
clean || fail "fsck.fat after the installation: $(cat "$work/fsck.log")"
span=$(((t1 - t0) / 1000 + 1))  # microseconds

[ "$(entries)" = 1 ] || fail "the installation was not recorded"
old=0 new=0
for ((i = 0; i < rounds; i++)); do
    cp "$work/old.img" "$img"
    before=$(entries) || fail "round $i: the record was damaged before"
    "${run[@]}" </dev/null >/dev/null &
    pid=$!
    sleep "$(printf '0.%06d' $((RANDOM * 32768 % (span + span / 4))))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    after=$(entries) || fail "round $i: a damaged line in the record"
    if cmp -s "$img" "$work/old.img"; then
        old=$((old + 1))
        [ "$after" = "$before" ] || fail "round $i: an entry for an image left as it was"
    elif cmp -s "$img" "$work/new.img"; then
        new=$((new + 1))
        ((after == before || after == before + 1)) || fail "round $i: $before then $after entries"
    else
        fail "round $i: the image is neither the old one nor the new one"
    fi
    clean || fail "round $i: fsck.fat: $(cat "$work/fsck.log")"
done
# A killed run's copy is swept by the next change, and nothing else stays behind.
cp "$work/old.img" "$img"
install || fail "the installation after the kills failed"
cmp -s "$img" "$work/new.img" || fail "the installation after the kills differs"
left=$(ls -A "$work" | grep -v -x -e disk.img -e old.img -e new.img -e part.img -e fsck.log -e state)
[ -z "$left" ] || fail "left behind: $left"
left=$(ls -A "$work/state/kaldo-install" | grep -v -x -e installed.jsonl -e installed.jsonl.lock)
[ -z "$left" ] || fail "left beside the record: $left"
echo "all checks passed: $rounds kills, $old left the old image, $new the new one"
