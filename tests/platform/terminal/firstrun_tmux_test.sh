#!/usr/bin/env bash
# What a first run meets on a real terminal (tmux): TERM=dumb refused before the terminal is
# touched, NO_COLOR as the monochrome display unless --colors says otherwise, a Latin-1 locale
# drawing the boxes with the line-drawing set, and exit status 255 explained on stderr once
# the terminal is back.
#   bash firstrun_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: firstrun_tmux_test.sh BUILD_DIR}
test_prog=$(cd "$build" && pwd)/termtest_prog
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$test_prog" ] && [ -x "$prog" ] || { echo "no programs in $build"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing"; exit 77; }
command -v localedef >/dev/null || { echo "localedef is missing"; exit 77; }

sock="kaldo-firstrun-$$"
work=$(mktemp -d /tmp/kaldo-firstrun.XXXXXX)
. "$(dirname "$0")/../../tmux_lib.sh" || exit 1

# A Latin-1 locale of our own (no root needed), found through LOCPATH.
mkdir -p "$work/locale"
localedef -i en_US -f ISO-8859-1 "$work/locale/en_US.ISO-8859-1" 2>/dev/null ||
    { echo "cannot make an ISO-8859-1 locale"; exit 77; }

mkdir -p "$work/c"
start_shell_pane
flags() { tmux_ display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag}'; }
# Runs the test screen with extra environment and arguments; the status is echoed after it.
run_test_prog() {
    local env=$1
    shift
    tmux_ send-keys -t t "clear; $env $test_prog --drive C=$work/c --start 'C:\\' $* \
2>>$work/stderr; echo rc=\$?" Enter
}
end_test_prog() {
    tmux_ send-keys -t t C-q
    expect '^rc=0$' "$1: ended" 50
}

# --- TERM=dumb ------------------------------------------------------------------------------
# Refused with one line and exit status 2; nothing was sent to the terminal (no alternate
# screen, no queries, so tmux has nothing to answer), stdin not read.
tmux_ send-keys -t t "clear; TERM=dumb $test_prog >$work/dumb_out 2>$work/dumb_err; \
echo rc=\$?" Enter
expect '^rc=2$' "TERM=dumb: exit status 2"
[ "$(wc -l <"$work/dumb_err")" = 1 ] || fail "TERM=dumb: one line on stderr"
grep -q '^termtest_prog: the terminal (TERM=dumb) cannot place the cursor' "$work/dumb_err" ||
    fail "TERM=dumb: the message ($(cat "$work/dumb_err"))"
[ -s "$work/dumb_out" ] && fail "TERM=dumb: nothing on stdout"
# A terminal the database does not know is taken as xterm-like.
run_test_prog TERM=kaldo-unknown-terminal
expect 'termtest  Strg\+Q Ende' "an unknown TERM: the screen comes up"
end_test_prog "an unknown TERM"

# --- NO_COLOR -------------------------------------------------------------------------------
# Rows 1-16 of the test screen have all eight backgrounds; mono shows black and grey only. tmux
# gives colours as SGR (TERM=screen: the 16 colours).
backgrounds() { tmux_ capture-pane -p -e -t t | sed -n 2,17p | grep -oE '4[0-7]m|4[0-7];' | sort -u | wc -l; }
for c in "NO_COLOR=1||mono" "NO_COLOR=||colour" "NO_COLOR=1|--colors 16|colour" \
    "NO_COLOR=1|--mono --colors 16|mono"; do
    IFS='|' read -r env args want <<<"$c"
    run_test_prog "$env" "$args"
    expect 'termtest  Strg\+Q Ende' "$env $args: the screen"
    sleep 0.2
    n=$(backgrounds)
    if [ "$want" = mono ]; then
        [ "$n" -le 2 ] || fail "$env $args: mono, but $n backgrounds"
    else
        [ "$n" -ge 6 ] || fail "$env $args: colours, but $n backgrounds"
    fi
    end_test_prog "$env $args"
done

# --- a Latin-1 locale -----------------------------------------------------------------------
# Row 13 holds C0h-CFh: in UTF-8 └┴┬├─┼╞╟╚╔╩╦╠═╬╧; through the line-drawing set (screen's:
# SO, SI) the double lines come as single ones. tmux marks such cells with SO and SI in -e
# captures. It reads its panes as UTF-8, so the Latin-1 letters of the rows above shift what
# follows them: the row is looked for as text, without the colours and line ends.
run_test_prog "LOCPATH=$work/locale LC_ALL=en_US.ISO-8859-1"
expect 'termtest  Strg\+Q Ende' "ISO-8859-1: the screen"
sleep 0.3
acs_text=$(tmux_ capture-pane -p -e -t t | sed 's/\x1b\[[0-9;]*m//g')
grep -q $'\x0e' <<<"$acs_text" || fail "ISO-8859-1: no cell in the line-drawing set"
tr -d '\n\016\017' <<<"$acs_text" | grep -q 'mvwtqnttmlvwtqnv' ||
    fail "ISO-8859-1: C0h-CFh as the line-drawing set's mvwtqnttmlvwtqnv"
tmux_ capture-pane -p -t t | grep -q '[╔═║]' && fail "ISO-8859-1: no double-line glyph as UTF-8"
end_test_prog "ISO-8859-1"
[ "$(flags)" = "0 1 0" ] || fail "ISO-8859-1: the terminal back (have $(flags))"
# C keeps UTF-8.
run_test_prog "LC_ALL=C"
expect '^└┴┬├─┼╞╟╚╔╩╦╠═╬╧' "C: row 13 in UTF-8"
end_test_prog "C"

# --- exit status 255 ------------------------------------------------------------------------
# The start directory is gone when the installer ends: it says so on the normal screen, after
# the terminal was restored.
mkdir -p "$work/c/WEG"
tmux_ send-keys -t t "clear; $prog --drive C=$work/c --start 'C:\\WEG' --sound off; \
echo rc=\$?" Enter
pass_opening_screens
rmdir "$work/c/WEG"
tmux_ send-keys -t t M-d
expect '│  Ende +│' "the \"Datei\" pull-down"
tmux_ send-keys -t t e
expect '^rc=255$' "exit status 255" 50
expect '^kaldo-install: the directory the program started in could not be entered again' \
    "the line on stderr after the terminal was restored"
[ "$(flags)" = "0 1 0" ] || fail "255: the terminal back (have $(flags))"

if grep -Eq 'Sanitizer|runtime error' "$work/stderr"; then
    fail "reports on stderr:"
    cat "$work/stderr"
fi
if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all first-run checks passed"
