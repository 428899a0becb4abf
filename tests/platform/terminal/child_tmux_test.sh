#!/usr/bin/env bash
# A child program on the terminal host (tmux): its output in the 80 x 25 screen, keys typed
# reaching it, the program's own screen and keys afterwards, and the terminal's modes intact.
#   bash child_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: child_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/childtest_prog
[ -x "$prog" ] || { echo "no test program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }

sock="kaldo-childtest-$$"
work=$(mktemp -d /tmp/kaldo-childtest.XXXXXX)
. "$(dirname "$0")/../../tmux_lib.sh" || exit 1
flags() { tmux_ display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}'; }

mkdir -p "$work/c"
cat > "$work/c/KIND.EXE" <<'SCRIPT'
#!/bin/sh
printf '\033[1;33;44m Kind l\303\244uft \033[0m\r\n'
stty raw -echo
printf 'Taste? '
dd bs=1 count=6 of="$1" 2>/dev/null
stty sane
printf '\r\nEnde des Kindes\r\n'
SCRIPT
cat > "$work/c/SCHLAF.EXE" <<'SCRIPT'
#!/bin/sh
echo $$ > "$1"
printf schlafe
exec sleep 60
SCRIPT
chmod 755 "$work/c/KIND.EXE" "$work/c/SCHLAF.EXE"

start_shell_pane
cat > "$work/run.sh" <<SCRIPT
rm -f "$work/after"
stty -g > "$work/before"
CHILDTEST_LINE="\$1" CHILDTEST_PIDFILE="$work/pid" "$prog" --drive "C=$work/c" --start 'C:\\' \\
    2>>"$work/stderr"
echo "rc=\$?"
stty -g > "$work/after"
SCRIPT
# After the program has ended: its status and the terminal as it was found.
check_restored() {
    local what=$1 rc=$2
    expect "^rc=$rc\$" "$what: exit status" 50
    wait_for '^ready>' 30
    [ "$(flags)" = "0 1 0 0" ] || fail "$what: the terminal's modes (have $(flags))"
    for ((i = 0; i < 30; i++)); do
        [ -s "$work/after" ] && break
        sleep 0.1
    done
    cmp -s "$work/before" "$work/after" || fail "$what: stty -g differs after the program"
}

tmux_ send-keys -t t "clear; bash $work/run.sh 'C:\\KIND.EXE C:\\TASTE.TXT'" Enter
expect '^ childtest  Strg\+R' "the program's screen"
[ "$(flags)" = "1 1 1 1" ] || fail "the program's modes (have $(flags))"

tmux_ send-keys -t t C-r
expect '^ Kind läuft$' "the child's first line at the cursor, row 3"
expect '^Taste\?$' "the child waits for keys"
[ "$(tmux_ capture-pane -p -t t | sed -n 4p)" = " Kind läuft" ] ||
    fail "the child's output starts at the BIOS cursor (row 3)"
# Resized meanwhile: the screen centred; too small: the notice, and what is typed is dropped.
tmux_ resize-window -t t -x 100 -y 30
expect '^ {10} Kind läuft$' "the child's screen centred in 100 x 30"
tmux_ resize-window -t t -x 80 -y 24
expect 'zu klein' "the notice at 80 x 24 while the child runs"
tmux_ send-keys -t t q
sleep 0.3
tmux_ resize-window -t t -x 80 -y 25
expect '^ Kind läuft$' "the child's screen back at 80 x 25"
# Bold yellow on blue in the child is bright yellow on blue on the screen.
tmux_ capture-pane -p -e -t t | sed -n 4p | grep -qF $'\e[93m\e[44m Kind läuft ' ||
    fail "the child's line in its colours"
# A character, Alt with a letter, a cursor key: as an xterm sends them.
tmux_ send-keys -t t x
tmux_ send-keys -t t M-y
tmux_ send-keys -t t Up
expect '^Ende des Kindes$' "the keys reached the child, which ends"
expect '^RUN 0' "the program goes on after the child"
[ "$(od -An -tx1 "$work/c/TASTE.TXT" 2>/dev/null | tr -d ' \n')" = 781b791b5b41 ] ||
    fail "the child read x, Esc y, Esc [ A (have $(od -An -tx1 "$work/c/TASTE.TXT"))"
expect '^ childtest  Strg\+R' "the program's title still there"
[ "$(flags)" = "1 1 1 1" ] || fail "the modes after the child (have $(flags))"
tmux_ send-keys -t t k
expect '^KEY 256B' "keys go to the program again"

tmux_ send-keys -t t C-q
check_restored "Ctrl+Q" 0

# The program ends by a signal while a child runs: the child is not left behind.
tmux_ send-keys -t t "clear; bash $work/run.sh 'C:\\SCHLAF.EXE C:\\SCHLAF.PID'" Enter
expect '^ childtest  Strg\+R' "the program's screen again"
tmux_ send-keys -t t C-r
expect '^schlafe$' "the sleeping child"
kill -TERM "$(cat "$work/pid")"
check_restored "SIGTERM while a child runs" $((128 + $(kill -l TERM)))
child=$(cat "$work/c/SCHLAF.PID")
for ((i = 0; i < 30; i++)); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$child" 2>/dev/null; then
    fail "the child outlived the program"
    kill -KILL "$child"
fi
# Ctrl+C on the too-small notice while a child from an image runs (from a private copy): the
# child ended, its copy's folder removed, the terminal restored.
if command -v mformat >/dev/null && command -v mcopy >/dev/null; then
    mformat -i "$work/a.img" -f 1440 -C :: && mcopy -i "$work/a.img" "$work/c/SCHLAF.EXE" ::
    sed -i "s|--drive \"C=|--drive \"A=$work/a.img\" --drive \"C=|" "$work/run.sh"
    tmux_ send-keys -t t "clear; bash $work/run.sh 'A:\\SCHLAF.EXE C:\\SCHLAF.PID'" Enter
    expect '^ childtest  Strg\+R' "the program's screen with A: an image"
    rm -f "$work/c/SCHLAF.PID"
    tmux_ send-keys -t t C-r
    expect '^schlafe$' "the sleeping child from the image"
    copies=("$work"/home/.cache/kaldo-install/run/*/)
    [ -d "${copies[0]}" ] || fail "the child runs from a copy of its own"
    tmux_ resize-window -t t -x 80 -y 24
    expect 'Ctrl\+C ends the program' "the notice while the child runs"
    tmux_ send-keys -t t C-c
    check_restored "Ctrl+C on the notice while a child runs" 130
    tmux_ resize-window -t t -x 80 -y 25
    child=$(cat "$work/c/SCHLAF.PID")
    kill -0 "$child" 2>/dev/null && {
        fail "the child outlived Ctrl+C"
        kill -KILL "$child"
    }
    [ -z "$(ls -A "$work/home/.cache/kaldo-install/run/" 2>/dev/null)" ] ||
        fail "the copy's folder is left: $(ls -A "$work/home/.cache/kaldo-install/run/")"
else
    echo "mtools are missing: Ctrl+C with a child from an image not tried"
fi

if grep -Eq 'Sanitizer|runtime error' "$work/stderr"; then
    fail "reports on stderr:"
    cat "$work/stderr"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all child checks passed"
