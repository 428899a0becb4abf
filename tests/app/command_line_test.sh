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

# The version is the one project() in CMakeLists.txt sets.
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
version=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
out=$("$prog" --version) || fail "--version exit $?"
[ "$(head -n 1 <<<"$out")" = "kaldo-install $version" ] || fail "--version printed '$out'"
# The copyright with its years, as CMakeLists.txt sets them.
years=$(sed -n 's/^set(KALDO_COPYRIGHT_YEARS \([0-9-]*\))$/\1/p' "$src/CMakeLists.txt")
[[ "$years" =~ ^20[0-9]{2}(-20[0-9]{2})?$ ]] || fail "no copyright years in CMakeLists.txt"
grep -qx "Copyright (C) $years the KALDO installer authors" <<<"$out" ||
    fail "--version: no copyright with its years: $out"
grep -q "^License MIT" <<<"$out" || fail "--version: no licence"

out=$("$prog" --help) || fail "--help exit $?"
for option in --drive --start --printer --printer-file --printer-raw --mono --colors \
    --no-mouse --sound --help --version; do
    grep -q -- "$option" <<<"$out" || fail "--help lacks $option"
done
# The last line says where to report bugs: the package's contact.
address=$(sed -n 's/^set(KALDO_MAINTAINER ".*<\(.*\)>")$/\1/p' "$src/CMakeLists.txt")
[ -n "$address" ] || fail "no KALDO_MAINTAINER in CMakeLists.txt"
[ "$(tail -n 1 <<<"$out")" = "Report bugs to: $address" ] ||
    fail "--help does not end with where to report bugs: $(tail -n 1 <<<"$out")"
short=$("$prog" -h) || fail "-h exit $?"
[ "$short" = "$out" ] || fail "-h differs from --help"
# Columns, not bytes: the help has umlauts and an arrow.
while IFS= read -r line; do
    [ "$(LC_ALL=C.UTF-8 wc -L <<<"$line")" -le 80 ] || fail "--help line over 80 columns: $line"
done <<<"$out"

# A text that cannot be written (a full disk, a closed output) is an error, not a text shown.
for args in --help -h --version; do
    err=$("$prog" "$args" 2>&1 >/dev/full)
    rc=$?
    [ "$rc" -eq 1 ] || fail "$args into /dev/full: exit $rc"
    [ "$err" = "kaldo-install: write error: No space left on device" ] ||
        fail "$args into /dev/full said: $err"
    err=$("$prog" "$args" 2>&1 >&-)
    rc=$?
    [ "$rc" -eq 1 ] || fail "$args with stdout closed: exit $rc"
    grep -q "^kaldo-install: write error" <<<"$err" || fail "$args with stdout closed said: $err"
done

# A --printer with a quote that is not closed is a bad command line.
err=$("$prog" --printer "lp -d 'My Printer" 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 2 ] || fail "--printer with an open quote: exit $rc"
grep -qF "kaldo-install: --printer: a quote is not closed: lp -d 'My Printer" <<<"$err" ||
    fail "--printer with an open quote said: $err"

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

# --- Checked at start, before the terminal is taken over: the printer and the home of C:. ---
# Each run has no terminal, which would also end it with 2: the message tells which check spoke.
refused() { # what the message must say, then the command line
    local want=$1 err rc
    shift
    err=$(setsid -w "$@" </dev/null 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 2 ] || fail "'$*' exit $rc"
    grep -qF -- "kaldo-install: $want" <<<"$err" || fail "'$*' said: $err"
}
export XDG_DATA_HOME=$work
refused "printer command not found: kaldo-no-such-printer" \
    "$prog" --printer "kaldo-no-such-printer -d x"
refused "printer command is not an executable file: $work" "$prog" --printer "$work"
refused "cannot open the printer file $work/no/lpt1.txt: No such file or directory" \
    "$prog" --printer-file "$work/no/lpt1.txt"
# A printer file that can be opened passes the check (and is made); then the terminal is missed.
err=$(setsid -w "$prog" --printer-file "$work/lpt1.txt" </dev/null 2>&1 >/dev/null)
[ -f "$work/lpt1.txt" ] || fail "--printer-file: the file was not made at start"
grep -q "printer" <<<"$err" && fail "--printer-file with a good file: $err"
unset XDG_DATA_HOME

# A home that does not exist is the account's trouble: refused, never made.
refused "no home folder for drive C: ($work/nohome does not exist); give one with --drive C=DIR" \
    env HOME="$work/nohome" "$prog"
[ -e "$work/nohome" ] && fail "a missing home was made"

# No home anywhere: a user the password database does not know, with neither HOME nor
# XDG_DATA_HOME. The default C: is refused; a C: of one's own is fine.
if unshare --user --map-user=54321 --map-group=54321 true 2>/dev/null; then
    stranger=(unshare --user --map-user=54321 --map-group=54321)
elif [ "$(id -u)" -eq 0 ]; then
    stranger=(setpriv --reuid=54321 --regid=54321 --clear-groups)
else
    stranger=()
fi
if [ ${#stranger[@]} -gt 0 ] && ! getent passwd 54321 >/dev/null; then
    no_home="no home folder for drive C: (HOME is not set and the password database has none)"
    refused "$no_home; give one with --drive C=DIR" \
        env -u HOME -u XDG_DATA_HOME "${stranger[@]}" "$prog"
    err=$(setsid -w env -u HOME -u XDG_DATA_HOME "${stranger[@]}" "$prog" --drive "C=$work" \
        </dev/null 2>&1 >/dev/null)
    grep -q -- "--drive C=DIR" <<<"$err" && fail "a C: of one's own was refused: $err"
else
    echo "SKIPPED: no home: cannot run as a user unknown to the password database here"
fi
# --- end of the start checks ---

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
