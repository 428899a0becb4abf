#!/usr/bin/env bash
# An installation from the sample diskette into a writable hard-disk image (tmux): a 20 MB
# disk with an MBR whose first partition is FAT16, made by mkfs.fat, given as
# --drive C=disk.img,rw; the shell archive of WP51 runs into C:\TREIBER, and afterwards mdir
# lists the driver's files, mtype gives them as the archive holds them, and fsck.fat -n finds
# the partition (cut out with dd) clean.
#   bash image_rw_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: image_rw_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }
for t in mkfs.fat fsck.fat mmd mdir mtype; do
    command -v $t >/dev/null || { echo "$t is missing (tools/setup --tests)"; exit 1; }
done

sock="kaldo-install-$$"
work=$(mktemp -d /tmp/kaldo-install.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)


img=$work/disk.img
if command -v sfdisk >/dev/null; then
    truncate -s 20M "$img"
    printf 'label: dos\nstart=2048, type=6\n' | sfdisk -q "$img" || fail "sfdisk"
else
    # The partition entry written byte for byte: active, type 06h, sectors 2048 to the end.
    truncate -s 20M "$img"
    printf '\x80\xfe\xff\xff\x06\xfe\xff\xff\x00\x08\x00\x00\x00\x98\x00\x00' |
        dd of="$img" bs=1 seek=446 conv=notrunc 2>/dev/null
    printf '\x55\xaa' | dd of="$img" bs=1 seek=510 conv=notrunc 2>/dev/null
fi
mkfs.fat -F 16 --offset 2048 "$img" >/dev/null || fail "mkfs.fat"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
mmd -i "$img@@1048576" ::/TREIBER || fail "mmd"

start_shell_pane
cat >"$work/run.sh" <<EOF
ulimit -c 0
export TMPDIR="$work"
"$prog" --drive "A=$src/share/diskette" --drive "C=$img,rw" --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
EOF
tmux_ send-keys -t t "clear; bash $work/run.sh" Enter
pass_opening_screens
expect "$status" "the status line"

open_copy_to_source "the copy"
expect '│ │  \[WORD55\] +Microsoft Word Version 5\.5 +││' "the source browser lists its first page"
choose_wp51_into 'C:\\TREIBER'
expect "$kopie" "the copy's status line"
tmux_ send-keys -t t Enter
expect '^Entpacke KLD24\.PRS +\.\.\. OK' "the archive unpacks KLD24.PRS"
expect '^ +4 Datei\(en\) entpackt' "the archive's last line"
expect "$ende" "the end text"
tmux_ send-keys -t t Escape
expect_gone "$ende" "a key brings the desktop back"

listing=$(mdir -i "$img@@1048576" ::/TREIBER 2>&1)
for f in 'KLD24    PRS' 'KLD9     PRS' 'KLDLP8   PRS' 'LIESMICH TXT'; do
    grep -q "^$f " <<<"$listing" || fail "mdir does not list $f: $listing"
done
cmp -s <(sed -n '/^entpacke LIESMICH.TXT/,/^KALDO_ENDE$/p' "$src/share/diskette/WP51/WP51.EXE" |
    sed '1d;$d') <(mtype -i "$img@@1048576" ::/TREIBER/LIESMICH.TXT) ||
    fail "LIESMICH.TXT in the image differs from the archive's"
dd if="$img" of="$work/part.img" bs=512 skip=2048 2>/dev/null
fsck.fat -n "$work/part.img" >"$work/fsck.log" 2>&1 || fail "fsck.fat: $(cat "$work/fsck.log")"

end_installer "the installation"
left=$(ls -A "$work" | grep -v -x -e disk.img -e part.img -e fsck.log -e run.sh -e home)
[ -z "$left" ] || fail "left behind: $left"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
