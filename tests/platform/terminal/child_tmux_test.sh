#!/usr/bin/env bash
# A child program on the terminal host (tmux): its output in the 80 x 25 screen, a key typed
# reaching it, the program's own screen and keys afterwards, and the terminal's modes intact.
#   bash child_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: child_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/childtest_prog
[ -x "$prog" ] || { echo "no test program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }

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
dd bs=1 count=1 of="$1" 2>/dev/null
stty sane
printf '\r\nEnde des Kindes\r\n'
SCRIPT
chmod 755 "$work/c/KIND.EXE"

start_shell_pane
cat > "$work/run.sh" <<SCRIPT
stty -g > "$work/before"
CHILDTEST_LINE='C:\\KIND.EXE C:\\TASTE.TXT' "$prog" --drive "C=$work/c" --start 'C:\\' 2>>"$work/stderr"
echo "rc=\$?"
stty -g > "$work/after"
SCRIPT
tmux_ send-keys -t t "clear; bash $work/run.sh" Enter
expect '^ childtest  Strg\+R' "the program's screen"
[ "$(flags)" = "1 1 1 1" ] || fail "the program's modes (have $(flags))"

tmux_ send-keys -t t C-r
expect '^ Kind läuft$' "the child's first line at the cursor, row 3"
expect '^Taste\?$' "the child waits for a key"
[ "$(tmux_ capture-pane -p -t t | sed -n 4p)" = " Kind läuft" ] ||
    fail "the child's output starts at the BIOS cursor (row 3)"
# Bold yellow on blue in the child is bright yellow on blue on the screen.
tmux_ capture-pane -p -e -t t | sed -n 4p | grep -qF $'\e[93m\e[44m Kind läuft ' ||
    fail "the child's line in its colours"
tmux_ send-keys -t t x
expect '^Ende des Kindes$' "the key reached the child, which ends"
expect '^RUN 0' "the program goes on after the child"
[ "$(cat "$work/c/TASTE.TXT" 2>/dev/null)" = x ] || fail "the child read the key x"
expect '^ childtest  Strg\+R' "the program's title still there"
[ "$(flags)" = "1 1 1 1" ] || fail "the modes after the child (have $(flags))"
tmux_ send-keys -t t k
expect '^KEY 256B' "keys go to the program again"

tmux_ send-keys -t t C-q
expect '^rc=0$' "the program ends"
wait_for '^ready>' 30
[ "$(flags)" = "0 1 0 0" ] || fail "the terminal as it was (have $(flags))"
for ((i = 0; i < 30; i++)); do
    [ -s "$work/after" ] && break
    sleep 0.1
done
cmp -s "$work/before" "$work/after" || fail "stty -g differs after the program"
if grep -Eq 'Sanitizer|runtime error' "$work/stderr"; then
    fail "reports on stderr:"
    cat "$work/stderr"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all child checks passed"
