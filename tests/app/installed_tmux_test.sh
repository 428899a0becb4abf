#!/usr/bin/env bash
# The program as cmake --install lays it out, started without --drive from a folder that is
# no drive's: it finds the installed sample diskette for A: beside itself (nothing of the
# source tree is beside it), makes the default C:, and "Infodatei lesen" shows KALDO.DOK.
#   bash installed_tmux_test.sh BUILD_DIR
set -u

build=$(cd "${1:?usage: installed_tmux_test.sh BUILD_DIR}" && pwd)
command -v tmux >/dev/null || { echo "SKIPPED: tmux is missing"; exit 77; }

sock="kaldo-installed-$$"
work=$(mktemp -d /tmp/kaldo-installed.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
prog=$work/prefix/bin/kaldo-install
[ -x "$prog" ] || { fail "no program at $prog"; exit 1; }
mkdir -p "$work/elsewhere"
start_shell_pane

cat >"$work/run.sh" <<EOF
ulimit -c 0
cd "$work/elsewhere" && XDG_DATA_HOME="$work/xdg" "$prog" --sound off 2>"$work/err"
echo "rc=\$?"
EOF
tmux_ send-keys -t t "clear; bash $work/run.sh" Enter
pass_opening_screens
tmux_ send-keys -t t M-d
expect '│  Infodatei lesen +│' "the \"Datei\" pull-down"
tmux_ send-keys -t t i
expect '^│║ +Allgemeine Informationen zu den KALDO Druckertreibern +║│' "KALDO.DOK shown"
tmux_ capture-pane -p -t t | sed -n 2p | grep -q '^┌─A:\\KALDO\.DOK─' ||
    fail "the document is A:\\KALDO.DOK"
tmux_ send-keys -t t M-d
expect '│√ Infodatei lesen +│' "the item marked while the document is shown"
tmux_ send-keys -t t i
expect_gone 'Allgemeine Informationen' "the document hidden again"
end_installer "installed"
[ -d "$work/xdg/kaldo-install/C/TREIBER" ] || fail "the default C: was not made"
[ -s "$work/err" ] && fail "stderr has $(cat "$work/err")"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed program checks passed"
