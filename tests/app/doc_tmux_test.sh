#!/usr/bin/env bash
# The documentation viewer on a real terminal (tmux): "Infodatei lesen" on the sample diskette
# shows KALDO.DOK, PgDn scrolls, F8 with --printer-file writes the document into the file; a
# printer command that fails makes the next F8 give the printer notice, and the program says
# on stderr at its end that a printout failed, and why; the default lp without a destination
# gives the notice at the first F8, and the program says why at its end.
#   bash doc_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: doc_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
src=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }
command -v iconv >/dev/null || { echo "skipped: iconv is missing"; exit 77; }

sock="kaldo-doc-$$"
work=$(mktemp -d /tmp/kaldo-doc.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"

dok=$src/share/diskette/KALDO.DOK
# Line n of the document as the screen shows it: UTF-8, no CR, no trailing blanks.
line() { sed -n "$1p" "$dok" | iconv -f CP437 -t UTF-8 | tr -d '\r' | sed 's/ *$//'; }
# A text as an extended regular expression.
ere() { printf '%s' "$1" | sed 's/[][\.*^$(){}+?|/]/\\&/g'; }
row() { tmux_ capture-pane -p -t t | sed -n "$1p"; }

mkdir -p "$work/c/TREIBER"
start_shell_pane

# The program on the sample diskette with the printer given as $1 $2; its stderr in err.
cat >"$work/run.sh" <<EOF
ulimit -c 0
"$prog" --drive "A=$src/share/diskette" --drive "C=$work/c" --start 'A:\\' --sound off \
    "\$1" "\$2" 2>"$work/err"
echo "rc=\$?"
EOF

open_documentation() {
    tmux_ send-keys -t t M-d
    expect '│  Infodatei lesen +│' "$1: the \"Datei\" pull-down"
    tmux_ send-keys -t t i
    expect '^│║ +Allgemeine Informationen zu den KALDO Druckertreibern +║│' "$1: KALDO.DOK shown"
}


# --- A printer file -----------------------------------------------------------------------
tmux_ send-keys -t t "clear; bash $work/run.sh --printer-file $work/lpt1.txt" Enter
pass_opening_screens
open_documentation "printer file"
row 2 | grep -q '^┌─A:\\KALDO\.DOK─' || fail "the path is the window's title (have $(row 2))"
expect '^ \[Alt\] oder \[F10\] = Menü   \[F8\] = Info drucken auf LPT1   \[F9\] = Tastenbelegung' \
    "the status line with F8"
row 3 | grep -Eq "^│$(ere "$(line 1)") *│" || fail "line 1 on the first row (have $(row 3))"

# PgDn: 20 lines on, line 21 on the first row.
tmux_ send-keys -t t PageDown
expect "^│$(ere "$(line 21)") *│" "PgDn: line 21 on the first row"
row 3 | grep -Eq "^│$(ere "$(line 21)") *│" || fail "PgDn: line 21 on row 2 (have $(row 3))"

# F8: every line with its line feed (the CR LF of the file read as a LF: no blank at the end
# of a line), then one form feed.
{
    iconv -f CP437 -t UTF-8 <"$dok" | sed 's/\r$//'
    printf '\f'
} >"$work/expected"
tmux_ send-keys -t t F8
for ((i = 0; i < 100; i++)); do
    cmp -s "$work/expected" "$work/lpt1.txt" && break
    sleep 0.1
done
cmp -s "$work/expected" "$work/lpt1.txt" || fail "F8: the printer file is not the document"
grep -q ' $' "$work/lpt1.txt" && fail "F8: a printed line ends with a blank"
row 3 | grep -Eq "^│$(ere "$(line 21)") *│" || fail "F8: the page stays"

# A second choice hides it: the F8 part of the status line goes.
tmux_ send-keys -t t M-d
expect '│√ Infodatei lesen +│' "the item marked while the document is shown"
tmux_ send-keys -t t i
expect '^ \[Alt\] oder \[F10\] = Menü +\[F9\] = Tastenbelegung' "hidden: the plain status line"
expect_gone 'Allgemeine Informationen' "hidden: the document is gone"
end_installer "printer file"
[ -s "$work/err" ] && fail "printer file: stderr has $(cat "$work/err")"

# --- A printer command that fails ---------------------------------------------------------
cat >"$work/lpt.sh" <<EOF
#!/bin/sh
cat > "$work/taken"
echo "lpt.sh: Error - No default destination." >&2
exit 1
EOF
chmod +x "$work/lpt.sh"
tmux_ send-keys -t t "clear; bash $work/run.sh --printer $work/lpt.sh" Enter
pass_opening_screens
open_documentation "failing printer"
tmux_ send-keys -t t F8
for ((i = 0; i < 100; i++)); do
    cmp -s "$work/expected" "$work/taken" && break
    sleep 0.1
done
cmp -s "$work/expected" "$work/taken" || fail "failing printer: the command got the document"
sleep 0.5
tmux_ send-keys -t t F8
expect 'Fehler aufgetreten beim Drucken auf LPT1: !' "failing printer: the notice at the next F8"
tmux_ send-keys -t t Enter
expect_gone 'Fehler aufgetreten' "Enter closes the notice"
end_installer "failing printer"
grep -qx 'kaldo-install: a printout to LPT1 failed: lpt.sh: Error - No default destination\.' \
    "$work/err" || fail "failing printer: stderr says $(cat "$work/err")"

# --- The default lp, and CUPS without a default destination --------------------------------
mkdir -p "$work/bin"
cat >"$work/bin/lp" <<EOF
#!/bin/sh
cat > "$work/lp-took"
EOF
cat >"$work/bin/lpstat" <<'EOF'
#!/bin/sh
[ "$1" = -d ] && [ "$LC_ALL" = C ] && echo "no system default destination"
EOF
chmod +x "$work/bin/lp" "$work/bin/lpstat"
tmux_ send-keys -t t "clear; PATH=$work/bin:\$PATH bash $work/run.sh --sound off" Enter
pass_opening_screens
open_documentation "no destination"
tmux_ send-keys -t t F8
expect 'Fehler aufgetreten beim Drucken auf LPT1: !' "no destination: the notice at the first F8"
tmux_ send-keys -t t Enter
expect_gone 'Fehler aufgetreten' "no destination: Enter closes the notice"
end_installer "no destination"
[ -e "$work/lp-took" ] && fail "no destination: lp was given the printout"
grep -qx 'kaldo-install: LPT1 was not ready: lpstat -d: no system default destination' \
    "$work/err" || fail "no destination: stderr says $(cat "$work/err")"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all viewer checks passed"
