#!/usr/bin/env bash
# A whole installation on a real terminal (tmux), as a user does it: the sample diskette on A:,
# "Datei", "Treiber kopieren", the four choices one after the other, the driver's documentation,
# Enter, the archive's output over the screen, the key that brings the desktop back, the files
# on C:, and a second copy that asks again for the hard disk and both directories.
#   bash install_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: install_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }

sock="kaldo-install-$$"
work=$(mktemp -d /tmp/kaldo-install.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)


mkdir -p "$work/c/TREIBER"
start_shell_pane
cat >"$work/run.sh" <<EOF
ulimit -c 0
stty -g > "$work/before"
"$prog" --drive "A=$src/share/diskette" --drive "C=$work/c" --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
stty -g > "$work/after"
EOF
tmux_ send-keys -t t "clear; bash $work/run.sh" Enter
pass_opening_screens
expect "$status" "the status line"

# Datei, Treiber kopieren: nothing is chosen yet, so the floppy dialog comes first.
open_copy_to_source "the copy"
expect '│ │  \[WORD55\] +Microsoft Word Version 5\.5 +││' "the source browser lists its first page"
choose_wp51_into 'C:\\TREIBER'
# The decision: the driver's documentation with the copy's own status line.
expect 'A:\\WP51\\WP51\.DOK' "the documentation's path as the window title"
expect 'KALDO Druckertreiber für WordPerfect Version 5\.1' "the documentation of WP51"
expect "$kopie" "the copy's status line"
tmux_ send-keys -t t PgDn
expect_gone 'KALDO Druckertreiber für WordPerfect Version 5\.1' "PgDn scrolls the documentation"
tmux_ send-keys -t t Enter
# The archive writes over the picture from row 2 on; the end text follows it.
expect '^KALDO Treiberarchiv WP51\.EXE - WordPerfect Version 5\.1' "the archive's first line" 100
expect '^Entpacke KLD24\.PRS +\.\.\. OK' "the archive unpacks KLD24.PRS"
expect '^ +4 Datei\(en\) entpackt' "the archive's last line"
expect "$ende" "the end text"
for f in KLD24.PRS KLD9.PRS KLDLP8.PRS LIESMICH.TXT; do
    [ -s "$work/c/TREIBER/$f" ] || fail "C:\\TREIBER\\$f was not written"
done
cmp -s <(sed -n '/^entpacke LIESMICH.TXT/,/^KALDO_ENDE$/p' "$src/share/diskette/WP51/WP51.EXE" |
    sed '1d;$d') "$work/c/TREIBER/LIESMICH.TXT" || fail "LIESMICH.TXT differs from the archive's"
# Any key ends the end text and is the main loop's own: F9 opens the key help page.
tmux_ send-keys -t t F9
expect_gone "$ende" "the key brings the desktop back"
expect 'Hilfe für Tastenbelegung' "the key reached the main loop"
tmux_ send-keys -t t Escape
expect_gone 'Hilfe für Tastenbelegung' "Esc closes the key help page"

# A second copy asks again for the hard disk and both directories; the floppy stays chosen.
tmux_ send-keys -t t M-d
expect '│  Treiber kopieren +│' "the \"Datei\" pull-down again"
tmux_ send-keys -t t t
expect '│ +Festplattenlaufwerk wählen +│' "the second copy starts with the hard disk"
tmux_ send-keys -t t Escape
expect ' Funktion wurde abgebrochen! ' "Esc cancels the hard-disk dialog"
tmux_ send-keys -t t Enter
expect 'Hinweis! Bevor diese Funktion ausgeführt werden kann, müssen' "what must be chosen first"
tmux_ send-keys -t t Enter
expect_gone 'Hinweis! Bevor diese Funktion' "Enter closes the notice"

end_installer "the installation"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
