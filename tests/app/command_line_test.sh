#!/usr/bin/env bash
# The program's command line as a user meets it: --help, --version, bad options, no terminal.
#   bash command_line_test.sh BUILD_DIR
set -u
prog=$(cd "${1:?usage: command_line_test.sh BUILD_DIR}" && pwd)/kaldo-install
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

out=$("$prog" --version) || fail "--version exit $?"
[ "$out" = "kaldo-install 1.6" ] || fail "--version printed '$out'"

out=$("$prog" --help) || fail "--help exit $?"
for option in --drive --start --printer --printer-file --printer-raw --mono --colors \
    --no-mouse --sound --help --version; do
    grep -q -- "$option" <<<"$out" || fail "--help lacks $option"
done

for args in "--bogus" "--drive 1=/tmp" "--drive A=/tmp --drive a=/x" "--colors 8" "x"; do
    # shellcheck disable=SC2086
    err=$("$prog" $args 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 2 ] || fail "'$args' exit $rc"
    grep -q "kaldo-install:" <<<"$err" || fail "'$args' gave no message"
done

# Without a terminal (a session of its own has none) the program says so and ends with 2.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
err=$(XDG_DATA_HOME=$work setsid -w "$prog" </dev/null 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 2 ] || fail "no terminal: exit $rc"
[ -n "$err" ] || fail "no terminal: no message"

# --start is checked before the program starts: what cannot be a start directory is exit 2
# with a message; a good one, or one on a floppy drive without a diskette, gets past the check
# (and on to the missing terminal).
mkdir -p "$work/c/TREIBER"
long='C:'$(printf '\\ABCDEFGH%.0s' 1 2 3 4 5 6 7)
for start in 'C:\NOPE' 'C:\TREIBER\NOPE' 'Q:\' 'TREIBER' 'C:\TREI*' "$long"; do
    err=$(setsid -w "$prog" --drive "C=$work/c" --start "$start" </dev/null 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 2 ] || fail "--start '$start': exit $rc"
    grep -q "^kaldo-install: --start" <<<"$err" || fail "--start '$start': '$err'"
    grep -qxF "Try 'kaldo-install --help'." <<<"$err" || fail "--start '$start': no hint"
done
for start in 'C:\TREIBER' 'c:\treiber\' 'A:\TREIBER'; do
    err=$(setsid -w "$prog" --drive "A=$work/no-diskette" --drive "C=$work/c" \
        --start "$start" </dev/null 2>&1 >/dev/null)
    grep -q -- "--start" <<<"$err" && fail "--start '$start' refused: '$err'"
    [ -n "$err" ] || fail "--start '$start': no message about the terminal"
done

if [ "$failures" -eq 0 ]; then echo "command line checks passed"; fi
exit "$failures"
