#!/usr/bin/env bash
# The terminal host on a real terminal (tmux): keys, Alt, Shift+Tab, F-keys, a mouse click,
# resizing, the DOS shell, and every way out (each ending signal, a stack overflow, the
# terminal gone) leaving the terminal as it was found.
#   bash terminal_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: terminal_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/termtest_prog
[ -x "$prog" ] || { echo "no test program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }

sock="kaldo-termtest-$$"
work=$(mktemp -d /tmp/kaldo-termtest.XXXXXX)
. "$(dirname "$0")/../../tmux_lib.sh" || exit 1
# The log area: screen rows 18-24, wherever the screen is centred; the margin stripped.
log_rows() {
    tmux_ capture-pane -p -t t | awk '/termtest  Strg\+Q/ && !top { top = NR }
        top && NR >= top + 18 && NR <= top + 24 { sub(/^ +/, ""); print }'
}
expect_log() {
    local pattern=$1 what=$2
    for ((i = 0; i < 80; i++)); do
        log_rows | grep -Eq -- "$pattern" && return 0
        sleep 0.1
    done
    fail "$what: log line /$pattern/"
}
# Waits until the last lines of the log are these, each ended by |.
expect_tail() {
    local want=$1 what=$2 n
    n=$(tr -cd '|' <<<"$want" | wc -c)
    for ((i = 0; i < 80; i++)); do
        [ "$(log_rows | tail -n "$n" | tr '\n' '|')" = "$want" ] && return 0
        sleep 0.1
    done
    fail "$what: the log ends with $want"
}
flags() { tmux_ display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}'; }

# The pane: a plain shell; each run of the program is a script (see start_shell_pane).
mkdir -p "$work/c"
start_shell_pane
# A sanitizer's own handlers for faults would report instead of the program's, which restores
# the terminal and ends by the signal: that is what the test looks at.
cat > "$work/run.sh" <<EOF
ulimit -c 0
export ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0
stty -g > "$work/before"
TERMTEST_PIDFILE="$work/pid" "$prog" --drive "C=$work/c" --start 'C:\\' "\$@" 2>>"$work/stderr"
echo "rc=\$?"
stty -g > "$work/after"
EOF
start() {
    rm -f "$work/pid" "$work/before" "$work/after"
    tmux_ send-keys -t t "clear; bash $work/run.sh $*" Enter
    wait_for 'termtest  Strg\+Q Ende' || fail "the test screen did not come up"
}
# After the program has ended: its status and the terminal as it was found.
check_restored() {
    local what=$1 rc=$2
    expect "^rc=$rc\$" "$what: exit status" 50
    wait_for '^ready>' 30
    [ "$(flags)" = "0 1 0 0" ] ||
        fail "$what: alternate screen, cursor, mouse (want 0 1 0 0, have $(flags))"
    for ((i = 0; i < 30; i++)); do
        [ -s "$work/after" ] && break
        sleep 0.1
    done
    cmp -s "$work/before" "$work/after" || fail "$what: stty -g differs after the program"
}

# --- the screen, keys, Alt, Shift+Tab, F-keys, Esc, mouse -----------------------------------
start
expect '^ ☺☻♥♦♣♠•◘○◙♂♀♪♫☼ ☺☻' "the characters of row 1"
expect '^≡±≥≤⌠⌡÷≈°∙·√ⁿ²■' "the characters of row 16"
[ "$(tmux_ display -p -t t '#{cursor_x},#{cursor_y} #{cursor_flag}')" = "40,17 1" ] ||
    fail "the cursor is not visible at 40,17"
[ "$(flags)" = "1 1 1 1" ] || fail "alternate screen and mouse reporting on (have $(flags))"
tmux_ capture-pane -p -t t | head -n 1 | grep -q '^▓' || fail "the mouse pointer at 0,0"

tmux_ send-keys -t t a
expect_log '^KEY 1E61 97$' "a"
tmux_ send-keys -t t Enter
expect_log '^KEY 1C0D 13$' "Enter"
tmux_ send-keys -t t M-a
expect_log '^SHIFT 08$' "Alt+a: Alt down"
expect_log '^KEY 1E00 286$' "Alt+a"
expect_log '^SHIFT 00$' "Alt+a: Alt up after the read"
tmux_ send-keys -t t BTab
expect_log '^SHIFT 02$' "Shift+Tab: Shift down"
expect_log '^KEY 0F00 271$' "Shift+Tab"
tmux_ send-keys -t t F1
expect_log '^KEY 3B00 315$' "F1"
tmux_ send-keys -t t F5
expect_log '^KEY 3F00 319$' "F5"
tmux_ send-keys -t t F10
expect_log '^KEY 4400 324$' "F10"
tmux_ send-keys -t t Escape
expect_log '^KEY 011B 27$' "a lone Esc"
tmux_ send-keys -t t 'ü'
expect_log '^KEY 0081 129$' "ü as code page 437"
# Esc and F10 in one packet (quick typing, ssh): Esc, then F10; only rxvt sends Alt so.
tmux_ send-keys -t t -H 1b 1b 5b 32 31 7e
expect_tail "KEY 0081 129|KEY 011B 27|KEY 4400 324|" "Esc right before F10"
# A left click at terminal cell (11, 6), 1-based, as SGR press and release in one burst.
tmux_ send-keys -t t -H 1b 5b 3c 30 3b 31 31 3b 36 4d 1b 5b 3c 30 3b 31 31 3b 36 6d
expect_log '^MOUSE 10,5 1$' "the click's press"
expect_log '^MOUSE 10,5 0$' "the click's release"
tmux_ capture-pane -p -t t | sed -n 6p | grep -q '^.\{10\}▓' || fail "the pointer drawn at 10,5"

# --- resizing ---------------------------------------------------------------------------------
tmux_ resize-window -t t -x 100 -y 30
expect '^ {10} termtest  Strg\+Q' "the screen centred in 100 x 30"
tmux_ capture-pane -p -t t | sed -n 3p | grep -q '^ \{10\} termtest' || fail "centred: row 2"
# The same screen cell, now 10 columns and 2 rows further in.
tmux_ send-keys -t t -H 1b 5b 3c 30 3b 32 32 3b 31 30 4d 1b 5b 3c 30 3b 32 32 3b 31 30 6d
expect_log '^MOUSE 11,7 1$' "a click in the centred screen"
expect_log '^MOUSE 11,7 0$' "its release"
# Pressed again and held while the terminal shrinks.
tmux_ send-keys -t t -H 1b 5b 3c 30 3b 32 32 3b 31 30 4d
expect_tail "MOUSE 11,7 1|MOUSE 11,7 0|MOUSE 11,7 1|" "the press held"
tmux_ resize-window -t t -x 80 -y 24
expect 'zu klein' "the notice at 80 x 24"
expect '80 × 25' "the notice names the size needed"
expect 'Eingaben werden ignoriert, bis das Fenster groß genug ist' "the notice says input is dropped"
# What is typed or clicked meanwhile does not reach the screen nobody sees; only the held
# button going up does, where it was pressed.
tmux_ send-keys -t t b
tmux_ send-keys -t t -H 1b 5b 3c 30 3b 36 3b 36 4d 1b 5b 3c 30 3b 36 3b 36 6d
sleep 0.3
tmux_ resize-window -t t -x 80 -y 25
expect '^ termtest  Strg\+Q' "the screen back at 80 x 25"
tmux_ send-keys -t t c
expect_tail "MOUSE 11,7 0|MOUSE 11,7 1|MOUSE 11,7 0|KEY 2E63 99|" \
    "nothing typed or clicked while the notice was shown reached the program"
tmux_ capture-pane -p -t t | grep -q 'zu klein' && fail "the notice is gone at 80 x 25"

# --- the DOS shell ----------------------------------------------------------------------------
tmux_ send-keys -t t C-d
expect '^\[Shell verlassen mit EXIT\]$' "the DOS prompt in the shell"
expect "^$work/c>" "the shell in the folder of the current DOS directory"
[ "$(flags)" = "0 1 0 0" ] || fail "the shell has the normal screen (have $(flags))"
tmux_ send-keys -t t 'exit' Enter
expect_log '^SHELL 0$' "back from the shell"
expect '^ termtest  Strg\+Q' "the screen repainted after the shell"
[ "$(flags)" = "1 1 1 1" ] || fail "modes back after the shell (have $(flags))"

# Any other command line is a child program: "dir" is none on C:, which DOS says at the cursor.
tmux_ send-keys -t t C-e
expect_log '^RUN 0$' "a command line that is not the shell"
expect 'Cursor -> *Befehl oder Dateiname nicht gefunden' "its DOS message at the cursor"

tmux_ send-keys -t t C-q
check_restored "Ctrl+Q" 0

# --- Ctrl+C on the too-small notice -------------------------------------------------------------
# On the screen Ctrl+C is a key of the program's; on the notice, in both languages, the way out.
start
tmux_ send-keys -t t C-c
expect_log '^KEY 2E03 3$' "Ctrl+C at 80 x 25 is the program's key"
tmux_ resize-window -t t -x 80 -y 24
expect 'Strg\+C beendet das' "the notice names the way out"
expect '^ *The window is too small: at least 80 × 25 characters are needed \(now 80 × 24\)\.$' \
    "the notice in English"
expect 'Ctrl\+C ends the program\.' "the way out in English"
tmux_ send-keys -t t C-c
check_restored "Ctrl+C on the notice" 130
tmux_ resize-window -t t -x 80 -y 25

# --- suspend and resume -----------------------------------------------------------------------
# Started by the interactive shell itself, whose job control sees the stop.
rm -f "$work/pid" "$work/before" "$work/after"
tmux_ send-keys -t t "clear; stty -g > $work/before" Enter
tmux_ send-keys -t t "TERMTEST_PIDFILE=$work/pid $prog 2>>$work/stderr" Enter
wait_for 'termtest  Strg\+Q Ende' || fail "the test screen did not come up"
kill -TSTP "$(cat "$work/pid")"
expect 'Stopped' "SIGTSTP stops the program"
[ "$(flags)" = "0 1 0 0" ] || fail "stopped: the terminal is the shell's (have $(flags))"
tmux_ send-keys -t t clear Enter
tmux_ send-keys -t t fg Enter
expect '^▓termtest  Strg\+Q' "repainted after fg, the pointer at 0,0"
expect '^≡±≥≤⌠⌡÷≈°∙·√ⁿ²■' "repainted in full after fg"
[ "$(flags)" = "1 1 1 1" ] || fail "modes back after fg (have $(flags))"
tmux_ send-keys -t t x
expect_log '^KEY 2D78 120$' "keys after fg"
tmux_ send-keys -t t C-q
wait_for '^ready>' 50 || fail "the program did not end after fg"
tmux_ send-keys -t t "echo rc=\$?; stty -g > $work/after" Enter
check_restored "Ctrl+Q after fg" 0

# --- the other ways out -----------------------------------------------------------------------
# Every signal whose default action ends a program, some of the real-time ones among them.
for sig in TERM HUP INT QUIT USR1 USR2 ALRM XCPU XFSZ VTALRM PROF SYS TRAP PWR STKFLT IO \
    SEGV BUS FPE ILL ABRT RTMIN RTMIN+1 RTMAX-1 RTMAX; do
    start
    kill -"$sig" "$(cat "$work/pid")"
    check_restored "SIG$sig" $((128 + $(kill -l "$sig")))
done

# A fault with no stack left to run a handler on: the handlers have one of their own.
start
tmux_ send-keys -t t C-x
check_restored "a stack overflow" $((128 + $(kill -l SEGV)))

# The terminal goes away while SIGHUP is ignored (nohup): the program ends as the hang-up
# would have ended it, instead of running on without a terminal.
rm -f "$work/pid" "$work/gone_rc"
cat > "$work/gone.sh" <<EOF
trap '' HUP
TERMTEST_PIDFILE="$work/pid" "$prog" --drive "C=$work/c" --start 'C:\\' 2>>"$work/stderr"
echo "rc=\$?" > "$work/gone_rc"
EOF
tmux_ new-window -d -t t -n gone "env -i PATH=/usr/bin:/bin HOME=$work/home TERM=screen \
    LANG=C.UTF-8 bash $work/gone.sh"
for ((i = 0; i < 50; i++)); do
    [ -s "$work/pid" ] && break
    sleep 0.1
done
sleep 0.5
tmux_ kill-window -t t:gone
for ((i = 0; i < 30; i++)); do
    [ -s "$work/gone_rc" ] && break
    sleep 0.1
done
hup_rc="rc=$((128 + $(kill -l HUP)))"
if [ "$(cat "$work/gone_rc" 2>/dev/null)" != "$hup_rc" ]; then
    fail "the terminal gone under nohup: want $hup_rc, have $(cat "$work/gone_rc" 2>/dev/null)"
    kill -KILL "$(cat "$work/pid")" 2>/dev/null
fi

start
tmux_ send-keys -t t F12
check_restored "a fatal-error end" 1
expect '^ termtest  Strg\+Q' "the final screen readable after a fatal-error end"
expect '^ FEHLER termtest: F12 - Ende mit Code 1' "the error line readable"

start
tmux_ send-keys -t t F11
check_restored "an uncaught exception" 134
grep -q 'what():  termtest: F11' "$work/stderr" ||
    fail "the exception's message on stderr after the screen was left"

# --- no terminal ------------------------------------------------------------------------------
setsid -w "$prog" </dev/null >"$work/out" 2>&1
rc=$?
[ "$rc" = 2 ] || fail "without a terminal: exit code 2 (have $rc)"
grep -q 'needs an interactive terminal' "$work/out" || fail "without a terminal: the message"

# Whatever the programs wrote to stderr: no sanitizer reports (a sanitizer build) among it.
if grep -Eq 'Sanitizer|runtime error' "$work/stderr"; then
    fail "reports on stderr:"
    cat "$work/stderr"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all terminal checks passed"
