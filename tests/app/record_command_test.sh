#!/usr/bin/env bash
# --installed and --uninstall from a script: no terminal, TERM unset, the record where the
# base-directory rules put it, and the exit statuses --help names.
#   bash record_command_test.sh BUILD_DIR
set -u
prog=$(cd "${1:?usage: record_command_test.sh BUILD_DIR}" && pwd)/kaldo-install
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
run() { # the program without a terminal; its output in $out, its errors in $err, status $rc
    out=$(env -u TERM HOME="$work/home" XDG_STATE_HOME="${state-}" "$prog" "$@" </dev/null \
        2>"$work/err")
    rc=$?
    err=$(cat "$work/err")
}
mkdir -p "$work/home"

# No record yet: an empty list. A relative XDG_STATE_HOME is ignored for ~/.local/state.
mkdir -p "$work/rel/kaldo-install"
echo '{"kind":"removal","undoes":1,"time":"x","target":"C:\\X","removed":[],"kept":[],"folders_removed":[]}' \
    >"$work/rel/kaldo-install/installed.jsonl"
out=$(cd "$work" && env -u TERM HOME="$work/home" XDG_STATE_HOME=rel "$prog" --installed 2>&1)
rc=$?
[ "$rc" = 0 ] && [ -z "$out" ] || fail "absent record, or a relative XDG_STATE_HOME used: $rc '$out'"

# An installation into C:\TREIBER of a drive folder: two files, one of them changed later.
drive=$work/c
mkdir -p "$drive/TREIBER/SUB"
printf 'Treiber\n' >"$drive/TREIBER/TREIBER.DRV"
printf 'Daten' >"$drive/TREIBER/SUB/DATEN.DAT"
hash() { sha256sum "$1" | cut -c1-64; }
record=$work/home/.local/state/kaldo-install/installed.jsonl
mkdir -p "${record%/*}"
{
    printf '{"kind":"install","n":1,"time":"2027-01-02T03:04:05Z","folder":"A:\\\\WP51",'
    printf '"application":"WordPerfect Version 5.1","archive":"WP51.EXE","target":"C:\\\\TREIBER",'
    printf '"drive_folder":"%s","host":"%s/TREIBER","status":0,"files":[' "$drive" "$drive"
    printf '{"path":"TREIBER.DRV","size":8,"sha256":"%s"},' "$(hash "$drive/TREIBER/TREIBER.DRV")"
    printf '{"path":"SUB\\\\DATEN.DAT","size":5,"sha256":"%s"}],' "$(hash "$drive/TREIBER/SUB/DATEN.DAT")"
    printf '"folders":["C:\\\\TREIBER\\\\SUB"]}\n'
    printf 'not json\n'
} >"$record"
printf 'Geändert' >"$drive/TREIBER/SUB/DATEN.DAT"

state="" run --installed
[ "$rc" = 0 ] || fail "--installed exit $rc: $err"
[ "$out" = "$(printf '1\t2027-01-02T03:04:05Z\tWordPerfect Version 5.1\tA:\\WP51 → C:\\TREIBER\t%s\t2 files' "$drive/TREIBER")" ] ||
    fail "--installed printed '$out'"
[ "$err" = "kaldo-install: $record: line 2 is damaged and was skipped" ] || fail "warning: '$err'"

for bad in 0 -1 x 1x; do
    state="" run --uninstall "$bad"
    [ "$rc" = 2 ] || fail "--uninstall $bad: exit $rc"
done
state="" run --uninstall 9
[ "$rc" = 2 ] && grep -q "no installation 9" <<<"$err" || fail "--uninstall 9: $rc '$err'"
state="" run --installed --uninstall 1
[ "$rc" = 2 ] || fail "--installed --uninstall: exit $rc"

state="" run --uninstall 1
[ "$rc" = 3 ] || fail "--uninstall 1: exit $rc: $err"
[ "$out" = "$(printf 'removed C:\\TREIBER\\TREIBER.DRV\nkept C:\\TREIBER\\SUB\\DATEN.DAT: was changed since the installation')" ] ||
    fail "--uninstall 1 printed '$out'"
[ ! -e "$drive/TREIBER/TREIBER.DRV" ] && [ "$(cat "$drive/TREIBER/SUB/DATEN.DAT")" = Geändert ] ||
    fail "the wrong files went"
[ "$(grep -c . "$record")" = 3 ] && grep -qx 'not json' "$record" || fail "record: $(cat "$record")"
state="" run --uninstall 1
[ "$rc" = 2 ] && grep -q "undone already" <<<"$err" || fail "second --uninstall: $rc '$err'"

# A record that cannot be read.
chmod 000 "$record"
if ! cat "$record" >/dev/null 2>&1; then
    state="" run --installed
    [ "$rc" = 1 ] && grep -q "cannot read the record" <<<"$err" || fail "unreadable: $rc '$err'"
fi
chmod 600 "$record"
# XDG_STATE_HOME when absolute.
state=$work/state run --installed
[ "$rc" = 0 ] && [ -z "$out" ] || fail "XDG_STATE_HOME: $rc '$out'"
state="" run --no-record --version
[ "$rc" = 0 ] || fail "--no-record: exit $rc"

[ "$failures" = 0 ] && echo "the record's command line works"
exit $((failures > 0))
