#!/usr/bin/env bash
# The installer on a real terminal (tmux): the menu bar and status line, F10, Alt with a title's
# hotkey, a mouse click on a title, keys typed while the button is held, Esc, and "Datei",
# "Ende" leaving the terminal as it was.
#   bash installer_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: installer_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }

sock="kaldo-installer-$$"
work=$(mktemp -d /tmp/kaldo-installer.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"

row() { tmux_ capture-pane -p -t t | sed -n "$1p"; }
row_sgr() { tmux_ capture-pane -p -e -t t | sed -n "$1p"; }
flags() { tmux_ display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag}'; }

# The pointer (▓) may stand on any cell; it starts on the first one of row 0.
bar='^. Datei  Optionen  +F1=Hilfe'
status='^ \[Alt\] oder \[F10\] = Menü +\[F9\] = Tastenbelegung'
pulldown='│  Diskette +│'

mkdir -p "$work/a" "$work/c/TREIBER"
start_shell_pane
cat > "$work/run.sh" <<EOF
ulimit -c 0
stty -g > "$work/before"
"$prog" --drive "A=$work/a" --drive "C=$work/c" --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
stty -g > "$work/after"
EOF
tmux_ send-keys -t t "clear; bash $work/run.sh" Enter

pass_opening_screens
expect "$bar" "the menu bar on row 0"
expect "$status" "the status line on row 24"
[ "$(flags)" = "1 0 1" ] || fail "alternate screen, no cursor, mouse reporting (have $(flags))"

# F10 highlights "Datei": only its colours change, and its help line takes row 24.
plain=$(row_sgr 1)
tmux_ send-keys -t t F10
expect '^Funktionen zum Arbeiten mit Dateien' "F10: the help line of \"Datei\""
[ "$(row_sgr 1)" != "$plain" ] || fail "F10: the title is not highlighted"
row 1 | grep -Eq "$bar" || fail "F10: the bar's text changed"
tmux_ send-keys -t t Escape
expect "$status" "Esc after F10: the status line back"
[ "$(row_sgr 1)" = "$plain" ] || fail "Esc after F10: the bar is not as before"

# Alt+O opens "Optionen" with "Diskette" under the highlight bar.
tmux_ send-keys -t t M-o
expect "$pulldown" "Alt+O: the pull-down"
expect '^Diskettenlaufwerk auswählen, von dem kopiert werden soll' "Alt+O: \"Diskette\" highlighted"
row 7 | grep -q '├─────────────────────────────┤' || fail "Alt+O: the separator on row 6"
tmux_ send-keys -t t Escape
expect_gone "$pulldown" "Esc closes the pull-down"
expect "$status" "Esc after Alt+O: the status line back"

# A click on "Optionen" (terminal cell 13, 1 counted from 1), press and release.
tmux_ send-keys -t t -H 1b 5b 3c 30 3b 31 33 3b 31 4d 1b 5b 3c 30 3b 31 33 3b 31 6d
expect "$pulldown" "the click opens the pull-down"
expect '^Diskettenlaufwerk auswählen' "after the click \"Diskette\" is highlighted"
tmux_ send-keys -t t Escape
expect_gone "$pulldown" "Esc closes the clicked pull-down"

# The button held on "Optionen" while Down is typed 17 and 40 times, then released: the menu
# tracks the mouse and reads no key meanwhile, so the keys wait; after the release the
# pull-down stays open and every Down arrives (the bar wraps around its six items).
help=("Diskettenlaufwerk auswählen" "Festplattenlaufwerk auswählen" "Aus welchem Verzeichnis"
    "In welches Verzeichnis" "Mausempfindlichkeit einstellen"
    "Ermöglicht das Festlegen der Bildschirmfarben")
for n in 17 40; do
    tmux_ send-keys -t t -H 1b 5b 3c 30 3b 31 33 3b 31 4d
    expect "$pulldown" "held on the title: the pull-down"
    # shellcheck disable=SC2046
    tmux_ send-keys -t t $(printf 'Down %.0s' $(seq "$n"))
    tmux_ send-keys -t t -H 1b 5b 3c 30 3b 31 33 3b 31 6d
    expect "^${help[n % 6]}" "$n keys typed while the button was held: all taken after the release"
    tmux_ send-keys -t t Escape
    expect_gone "$pulldown" "$n keys typed while the button was held: Esc closes the pull-down"
    expect "$status" "$n keys typed while the button was held: the status line back"
done

# Alt+F1 opens the help index; Esc closes it and the cancel notice says so; Enter closes that.
tmux_ send-keys -t t M-F1
expect 'Index der Hilfsbildschirme' "Alt+F1: the help index"
expect '│  ■  Dokumentation lesen' "Alt+F1: the first topic"
tmux_ send-keys -t t Escape
expect_gone 'Index der Hilfsbildschirme' "Esc closes the help index"
expect 'Funktion wurde abgebrochen!' "Esc in the index: the cancel notice"
tmux_ send-keys -t t Enter
expect_gone 'Funktion wurde abgebrochen!' "Enter closes the cancel notice"
expect "$status" "after the index: the status line back"

# Optionen, Farbpalette wählen, "k" (kobalt), Enter: the menu bar is drawn in other colours.
plain=$(row_sgr 1)
tmux_ send-keys -t t M-o
expect "$pulldown" "Alt+O before the palette dialog"
tmux_ send-keys -t t p
expect 'Farbpalette wählen' "Alt+O p: the palette dialog"
tmux_ send-keys -t t k
sleep 0.3
tmux_ send-keys -t t Enter
expect_gone '\(.\) +kobalt' "Enter closes the palette dialog"
expect "$status" "after the palette dialog: the status line back"
[ "$(row_sgr 1)" != "$plain" ] || fail "the palette confirmed: the bar keeps its old colours"
row 1 | grep -Eq '^. Datei  Opt.onen +F1=Hilfe' || fail "the palette confirmed: the bar's text changed: $(row 1)"

# "Datei", "Ende".
tmux_ send-keys -t t M-d
expect '│  Ende +│' "Alt+D: the \"Datei\" pull-down"
tmux_ send-keys -t t e
expect '^rc=0$' "\"Ende\": exit code 0" 50
wait_for '^ready>' 30
[ "$(flags)" = "0 1 0" ] || fail "after the end: alternate screen off, cursor on (have $(flags))"
for ((i = 0; i < 30; i++)); do
    [ -s "$work/after" ] && break
    sleep 0.1
done
cmp -s "$work/before" "$work/after" || fail "stty -g differs after the program"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all installer checks passed"
