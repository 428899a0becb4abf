#!/usr/bin/env bash
# The record of installations on a real terminal: WP51 installed from the sample diskette,
# the entry's files as sha256sum sees them on C:, --installed and --uninstall afterwards;
# and a record that cannot be written, said once the terminal is back while the copy itself
# succeeds.
#   bash record_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: record_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }

sock="kaldo-record-$$"
work=$(mktemp -d /tmp/kaldo-record.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)

# One copy of WP51 into C:\TREIBER, with the record in the state folder given.
install_wp51() {
    local state=$1
    cat >"$work/run.sh" <<EOF
XDG_STATE_HOME=$state "$prog" --drive "A=$src/share/diskette" --drive "C=$work/c" \
    --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
EOF
    tmux_ send-keys -t t "clear; bash $work/run.sh" Enter
    pass_opening_screens
    open_copy_to_source "the copy"
    choose_wp51_into 'C:\\TREIBER'
    expect 'A:\\WP51\\WP51\.DOK' "the documentation"
    tmux_ send-keys -t t Enter
    expect "$ende" "the end text" 100
    tmux_ send-keys -t t Escape
    expect_gone "$ende" "the key brings the desktop back"
    end_installer "the installation"
}

mkdir -p "$work/c/TREIBER"
start_shell_pane
install_wp51 "$work/state"
record=$work/state/kaldo-install/installed.jsonl
[ -f "$record" ] || fail "no record at $record"
files=$(python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    for f in json.loads(line)["files"]:
        print(f["path"], f["size"], f["sha256"])
' "$record")
want=$(cd "$work/c/TREIBER" && for f in KLD24.PRS KLD9.PRS KLDLP8.PRS LIESMICH.TXT; do
    echo "$f $(stat -c %s "$f") $(sha256sum "$f" | cut -c1-64)"
done)
[ "$(sort <<<"$files")" = "$want" ] || fail "the record's files: $files"

listed=$(env -u TERM XDG_STATE_HOME="$work/state" "$prog" --installed </dev/null)
grep -qE "^1	[0-9T:-]+Z	WordPerfect Version 5\.1	A:\\\\WP51 → C:\\\\TREIBER	$work/c/TREIBER	4 files$" \
    <<<"$listed" || fail "--installed: $listed"
env -u TERM XDG_STATE_HOME="$work/state" "$prog" --uninstall 1 </dev/null >/dev/null ||
    fail "--uninstall 1: exit $?"
[ -z "$(ls -A "$work/c/TREIBER")" ] || fail "left on C:: $(ls -A "$work/c/TREIBER")"

# The record's folder is a file: the copy goes through, the reason follows the end.
touch "$work/blocked"
install_wp51 "$work/blocked"
[ -s "$work/c/TREIBER/KLD24.PRS" ] || fail "the copy did not go through"
# Wrapped lines joined: the path is long.
tmux_ capture-pane -p -J -t t | grep -qx "kaldo-install: the record of installations could not \
be written: $work/blocked/kaldo-install: Not a directory" || fail "the record's failure at the end"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
