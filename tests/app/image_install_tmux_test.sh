#!/usr/bin/env bash
# A whole installation from a diskette image (tmux): the sample diskette written as a 1.44 MB
# FAT12 image by tools/make-diskette, mapped as A:, the DOS self-extractor WORD55.EXE chosen and
# run, its files on C: byte for byte as in its ZIP archive; then a shell archive from the image,
# which runs from a private copy that is gone afterwards; the image is never written. Started on
# the image, the DOS shell starts in the directory the program was started in.
#   bash image_install_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: image_install_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }
for t in mformat mcopy unzip; do
    command -v $t >/dev/null || { echo "$t is missing (tools/setup --tests)"; exit 1; }
done

sock="kaldo-install-$$"
work=$(mktemp -d /tmp/kaldo-install.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)


"$src/tools/make-diskette" --image "$work/treiber.img" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; fail "tools/make-diskette --image failed"; }
cp "$work/treiber.img" "$work/treiber.orig"
# What WORD55.EXE holds, unpacked by unzip (it skips the DOS stub before the archive).
mkdir -p "$work/want" "$work/c/TREIBER"  # no cache folder yet: it is made
unzip -q "$src/share/diskette/WORD55/WORD55.EXE" -d "$work/want" 2>/dev/null
[ -n "$(ls "$work/want")" ] || fail "unzip found nothing in WORD55.EXE"

start_shell_pane
cat >"$work/run.sh" <<EOF
ulimit -c 0
export XDG_CACHE_HOME="$work/cache"
cd "$work"
"$prog" --drive "A=$work/treiber.img" --drive "C=$work/c" --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
EOF
tmux_ send-keys -t t "clear; bash $work/run.sh" Enter
pass_opening_screens
expect "$status" "the status line"

# Datei, Treiber kopieren: the floppy, the hard disk, then the source on the image.
open_copy_to_source "the copy from the image"
expect '│ Aktuelles Verzeichnis:  A:\\ +│' "the browser starts at the image's root"
expect '│ │  \[WORD55\] +Microsoft Word Version 5\.5 +││' "the image's folders with their names"
# WORD55 is the seventh folder in sorted order: six Downs, Enter goes into it, F5 chooses it.
tmux_ send-keys -t t Down Down Down Down Down Down Enter
expect '│ Aktuelles Verzeichnis:  A:\\WORD55 +│' "Enter goes into WORD55 on the image"
tmux_ send-keys -t t F5
expect '│ +Zielverzeichnis wählen +│' "then the target browser"
tmux_ send-keys -t t F5
expect 'A:\\WORD55\\WORD55\.DOK' "the documentation read from the image"
expect "$kopie" "the copy's status line"
tmux_ send-keys -t t Enter
expect '^ Inflating: ' "the self-extractor's lines" 100
expect '^ +[0-9]+ Datei\(en\) entpackt' "the self-extractor's last line"
expect "$ende" "the end text"
n=0
for f in "$work"/want/*; do
    n=$((n + 1))
    cmp -s "$f" "$work/c/TREIBER/${f##*/}" || fail "C:\\TREIBER\\${f##*/} differs from the archive's"
done
((n > 0)) || fail "nothing to compare"
[ "$(ls "$work/c/TREIBER" | wc -l)" -eq "$n" ] || fail "other files than the archive's on C:"
tmux_ send-keys -t t Escape
expect_gone "$ende" "a key brings the desktop back"

# A shell archive from the image runs from a private copy, removed when it has ended.
tmux_ send-keys -t t M-d
expect '│  Treiber kopieren +│' "the \"Datei\" pull-down again"
tmux_ send-keys -t t t
expect '│ +Festplattenlaufwerk wählen +│' "the second copy asks for the hard disk"
tmux_ send-keys -t t Enter
expect '│ +Quellverzeichnis wählen +│' "then the source browser"
# It starts in the source chosen before; Enter on [..] goes up to the root.
expect '│ Aktuelles Verzeichnis:  A:\\WORD55 +│' "the browser starts in the source chosen before"
tmux_ send-keys -t t Enter
expect '│ Aktuelles Verzeichnis:  A:\\ +│' "Enter on [..] goes up to the image's root"
tmux_ send-keys -t t Home Enter
expect '│ Aktuelles Verzeichnis:  A:\\123V30 +│' "Enter goes into 123V30"
tmux_ send-keys -t t F5
expect '│ +Zielverzeichnis wählen +│' "then the target browser"
tmux_ send-keys -t t F5
expect "$kopie" "the copy's status line"
tmux_ send-keys -t t Enter
expect '^KALDO Treiberarchiv 123V30\.EXE' "the shell archive runs from the image" 100
expect "$ende" "the end text"
# The private copy is gone, and with it the cache folders made for it, down to XDG_CACHE_HOME.
[ -e "$work/cache" ] && fail "left behind: $(find "$work/cache")"
tmux_ send-keys -t t Escape
expect_gone "$ende" "a key brings the desktop back"

# The image is the same, byte for byte: nothing wrote to it.
cmp -s "$work/treiber.img" "$work/treiber.orig" || fail "the image was changed"

end_installer "the installation from the image"

# With the image drive current, the DOS shell starts in the directory the program was started
# in (the image has no folder to be in).
mkdir -p "$work/start here"
cat >"$work/run2.sh" <<EOF
cd "$work/start here"
"$prog" --drive "A=$work/treiber.img" --drive "C=$work/c" --start 'A:\\WORD55' --sound off
echo "rc=\$?"
EOF
tmux_ send-keys -t t "clear; bash '$work/run2.sh'" Enter
pass_opening_screens
expect "$status" "the status line, started on the image"
tmux_ send-keys -t t M-d
expect '│  Betriebssystem +│' "the \"Datei\" pull-down"
tmux_ send-keys -t t b
expect '│ +DOS-Shell +│' "the shell's box"
tmux_ send-keys -t t Enter
expect "^$work/start here>\$" "the shell in the directory the program was started in"
tmux_ send-keys -t t EXIT Enter
expect "$status" "EXIT brings the program back"
end_installer "started on the image"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
