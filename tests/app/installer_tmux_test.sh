#!/usr/bin/env bash
# The installer on a real terminal (tmux): the menu bar and status line, F10, Alt with a title's
# hotkey, a mouse click on a title, keys typed while the button is held, Esc, the DOS shell
# with each kind of shell, a SHELL that cannot run and shells that end badly, the directory
# browser on the sample diskette and on a floppy drive without its diskette, and "Datei",
# "Ende" leaving the terminal as it was.
#   bash installer_tmux_test.sh BUILD_DIR
set -u

build=${1:?usage: installer_tmux_test.sh BUILD_DIR}
prog=$(cd "$build" && pwd)/kaldo-install
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
command -v tmux >/dev/null || { echo "skipped: tmux is missing"; exit 77; }

sock="kaldo-installer-$$"
work=$(mktemp -d /tmp/kaldo-installer.XXXXXX)
. "$(dirname "$0")/../tmux_lib.sh"

row() { tmux_ capture-pane -p -t t | sed -n "$1p"; }
row_sgr() { tmux_ capture-pane -p -e -t t | sed -n "$1p"; }
flags() { tmux_ display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag}'; }

# The pointer (▓) may stand on any cell; it starts on the first one of row 0.
bar='^. Datei  Optionen  +F1=Hilfe'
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

# The hidden cursor stands where the highlight is, for screen readers: after Alt+D and Down on
# the first letter of "Treiber kopieren", the second item of "Datei".
cell_of() {
    local n=0 line prefix
    while IFS= read -r line; do
        if [[ $line == *"$1"* ]]; then
            prefix=${line%%"$1"*}
            echo "${#prefix} $n"
            return
        fi
        n=$((n + 1))
    done < <(tmux_ capture-pane -p -t t)
}
tmux_ send-keys -t t M-d
expect '│ *Infodatei lesen *│' "Alt+D: the pull-down of \"Datei\""
tmux_ send-keys -t t Down
expect '^Treiber automatisch auswählen' "Down: \"Treiber kopieren\" highlighted"
want=$(cell_of 'Treiber kopieren')
have=$(tmux_ display -p -t t '#{cursor_x} #{cursor_y}')
[ -n "$want" ] && [ "$have" = "$want" ] ||
    fail "Alt+D, Down: the cursor at $have, not on \"Treiber kopieren\" ($want)"
[ "$(flags)" = "1 0 1" ] || fail "Alt+D, Down: the cursor still hidden (have $(flags))"
tmux_ send-keys -t t Escape
expect "$status" "Esc after Alt+D: the status line back"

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

# --- the DOS shell ----------------------------------------------------------------------------

screen() { tmux_ capture-pane -p -e -t t; }
# Waits until the pane shows, colours included, the screen saved before.
expect_screen_back() {
    for ((i = 0; i < 80; i++)); do
        [ "$(screen)" = "$(cat "$work/screen")" ] && return 0
        sleep 0.1
    done
    fail "$1: the installer's screen is not back cell for cell"
    diff <(cat "$work/screen") <(screen) | head -n 20
}
# The program's own terminal modes: raw, alternate screen, no cursor, mouse reporting.
expect_own_modes() {
    [ "$(flags)" = "1 0 1" ] || fail "$1: alternate screen, no cursor, mouse (have $(flags))"
    local modes
    modes=$(stty -F "$(tmux_ display -p -t t '#{pane_tty}')" -a)
    grep -q -- '-icanon' <<<"$modes" && grep -q -- '-echo ' <<<"$modes" ||
        fail "$1: the terminal is not in raw mode again"
}
# "Datei", "Betriebssystem": the box names the program; Enter.
open_shell() {
    screen >"$work/screen"
    tmux_ send-keys -t t M-d
    expect '│  Betriebssystem +│' "$1: the \"Datei\" pull-down"
    tmux_ send-keys -t t b
    expect '│ +DOS-Shell +│' "$1: the box"
    expect '│  Es wird das Betriebssystem aufgerufen\. +│' "$1: its first line"
    expect '│  Geben Sie EXIT ein, um zu kaldo-install zurückzukehren\. +│' "$1: the program"
    tmux_ send-keys -t t Enter
}
# Into the shell and back by typing what leaves it ("EXIT", "exit", or the key C-d).
shell_and_back() {
    local how=$1 what=$2 start
    open_shell "$what"
    start=$(date +%s%N)
    expect '^\[Shell verlassen mit EXIT\]$' "$what: the DOS prompt in the shell"
    # The screen dissolves over 16 ticks (0.88 s) before the shell starts.
    (($(date +%s%N) - start >= 800000000)) || fail "$what: the shell came before the dissolve"
    expect "^$work/c/TREIBER>\$" "$what: the shell in the folder of the current DOS directory"
    [ "$(flags)" = "0 1 0" ] || fail "$what: the shell has the normal screen (have $(flags))"
    if [ "$how" = C-d ]; then
        tmux_ send-keys -t t C-d
    else
        tmux_ send-keys -t t "$how" Enter
    fi
    expect_screen_back "$what"
    expect_own_modes "$what"
}

shell_and_back EXIT "bash, EXIT"
shell_and_back exit "bash, exit"
shell_and_back C-d "bash, Ctrl+D"

# F10 typed while the screen dissolves waits for the program: the shell gets none of it, and
# after EXIT the menu bar takes it.
open_shell "F10 while dissolving"
tmux_ send-keys -t t F10
expect "^$work/c/TREIBER>\$" "F10 while dissolving: an empty command line in the shell"
tmux_ send-keys -t t EXIT Enter
# F10 opens the menu, with the pull-down of the last choice ("Datei") open.
expect '^Anzeige der Informationsdatei' "F10 while dissolving: taken after the shell"
tmux_ send-keys -t t Escape
expect_screen_back "F10 while dissolving, then Esc"

# "Datei", "Ende": the terminal as it was found.
end_installer "bash"

# The installer again, with another SHELL.
cat >"$work/shell_run.sh" <<EOF
ulimit -c 0
stty -g > "$work/before"
SHELL="\$1" "$prog" --drive "A=$work/a" --drive "C=$work/c" --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
stty -g > "$work/after"
EOF
run_with_shell() {
    rm -f "$work/before" "$work/after"
    tmux_ send-keys -t t "clear; bash $work/shell_run.sh '$1'" Enter
    pass_opening_screens
    expect "$status" "SHELL=$1: the status line"
}

# fish builds completions from the man pages in the background at its first start, unless
# their folder is there.
mkdir -p "$work/home/.local/share/fish/generated_completions"
# A shell that is not installed is left out, and the test reports itself skipped at the end.
missing=()
for sh in /bin/dash /usr/bin/zsh /usr/bin/fish; do
    [ -x "$sh" ] || {
        missing+=("$sh")
        continue
    }
    run_with_shell "$sh"
    shell_and_back EXIT "$sh, EXIT"
    end_installer "$sh"
done

# A SHELL that cannot be run (missing, a folder): the terminal is never left; the screen comes
# back, then the notice.
for sh in /nonexistent "$work"; do
    run_with_shell "$sh"
    open_shell "SHELL=$sh"
    expect '│ Der DOS-Befehlsinterpreter konnte │' "SHELL=$sh: the notice"
    expect '│ nicht geladen werden\. +│' "SHELL=$sh: its second line"
    expect "$bar" "SHELL=$sh: the menu bar around the notice"
    expect "$status" "SHELL=$sh: the status line around the notice"
    expect_own_modes "SHELL=$sh"
    tmux_ send-keys -t t Enter
    expect_screen_back "SHELL=$sh, the notice closed"
    end_installer "SHELL=$sh"
done

# Shells that end badly: at once, killed, or leaving the terminal in modes of their own (no
# echo, the alternate screen on, mouse reports, insert mode, origin mode with a scroll region,
# the line-drawing character set).
printf '#!/bin/sh\nkill -KILL $$\n' >"$work/killed.sh"
printf '#!/bin/sh\nstty -echo\nprintf %s\n' \
    "'\\033[?1049h\\033[?1000h\\033[?1005h\\033[4h\\033[5;10r\\033[?6h\\033(0'" >"$work/strange.sh"
chmod +x "$work/killed.sh" "$work/strange.sh"
for sh in /bin/true "$work/killed.sh" "$work/strange.sh"; do
    run_with_shell "$sh"
    open_shell "SHELL=$sh"
    expect_screen_back "SHELL=$sh"
    expect_own_modes "SHELL=$sh"
    # Still at work: a menu opens and closes.
    tmux_ send-keys -t t M-o
    expect "$pulldown" "SHELL=$sh: Alt+O afterwards"
    tmux_ send-keys -t t Escape
    expect_screen_back "SHELL=$sh, Alt+O and Esc"
    end_installer "SHELL=$sh"
done

# --- the directory browser --------------------------------------------------------------------

src=$(cd "$(dirname "$0")/../.." && pwd)
# The installer with A: mapped as given (and C: as before), its exit code read afterwards.
run_with_floppy() {
    rm -f "$work/before" "$work/after"
    cat >"$work/floppy_run.sh" <<EOF
ulimit -c 0
stty -g > "$work/before"
"$prog" --drive "A=$1" --drive "C=$work/c" --start 'C:\\TREIBER' --sound off
echo "rc=\$?"
stty -g > "$work/after"
EOF
    tmux_ send-keys -t t "clear; bash $work/floppy_run.sh" Enter
    pass_opening_screens
    expect "$status" "A: $1: the status line"
}
# Optionen, Diskette: Enter takes A:, which the item then shows; then Quellverzeichnis.
open_source_browser() {
    tmux_ send-keys -t t M-o
    expect "$pulldown" "$1: Alt+O"
    tmux_ send-keys -t t d
    expect '│ +Diskettenlaufwerk wählen +│' "$1: the floppy dialog"
    expect '│ +\(√\) A: +│' "$1: A: in the floppy dialog"
    tmux_ send-keys -t t Enter
    expect_gone 'Diskettenlaufwerk wählen' "$1: Enter closes the floppy dialog"
    tmux_ send-keys -t t M-o
    expect '│√ Diskette +A: +│' "$1: the item marked with its drive"
    tmux_ send-keys -t t q
}
# A row of the list: the entry, its application.
entry() { printf '│ │  \\[%s\\] +%s +││' "$1" "$2"; }

# The sample diskette: its driver folders with the applications they belong to.
run_with_floppy "$src/share/diskette"
open_source_browser "sample diskette"
expect '│ +Quellverzeichnis wählen +│' "sample diskette: the source browser"
expect '^Bitte wählen Sie das Quellverzeichnis, aus dem die Treiber kopiert werden sollen$' \
    "sample diskette: the prompt on row 24"
expect '│ Aktuelles Verzeichnis:  A:\\ +│' "sample diskette: the current directory"
expect '│  <──┘=Ebene    Esc=Abbruch   F1=Hilfe        F5=Auswählen  │' \
    "sample diskette: the buttons, Enter relabelled, F5"
for pair in "123V30:Lotus 1-2-3 Version 3\.0" "ACAD:AutoCad Version 2\.5ff" \
    "DBASE:Ashton Tate dBase III" "STARW_55:Starwriter Version 5\.5" \
    "WIN31:Microsoft Windows Version 3\.1" "WORD5:Microsoft Word Version 5" \
    "WORD55:Microsoft Word Version 5\.5"; do
    expect "$(entry "${pair%%:*}" "${pair#*:}")" "sample diskette: ${pair%%:*}"
done
# The eighth and the ninth are below the page: Down scrolls them in.
tmux_ send-keys -t t Down Down Down Down Down Down Down Down
expect "$(entry WP51 "WordPerfect Version 5\.1")" "sample diskette: WP51 after Down"
expect "$(entry WS2000 "Wordstar 2000 Version 3")" "sample diskette: WS2000 after Down"
expect_gone "$(entry 123V30 "Lotus 1-2-3 Version 3\.0")" "sample diskette: the page moved"
# Into WS2000 and F5: the browser closes, the item is marked.
tmux_ send-keys -t t Enter
expect '│ Aktuelles Verzeichnis:  A:\\WS2000 +│' "sample diskette: Enter goes down"
expect '│ │  \[\.\.\] +││' "sample diskette: [..] in the driver folder"
tmux_ send-keys -t t F5
expect_gone 'Quellverzeichnis wählen' "sample diskette: F5 closes the browser"
expect "$status" "sample diskette: the status line after F5"
tmux_ send-keys -t t M-o
expect '│√ Quellverzeichnis Diskette +│' "sample diskette: the source item marked"
tmux_ send-keys -t t Escape
expect_gone 'Quellverzeichnis Diskette' "sample diskette: Esc closes the pull-down"
expect "$status" "sample diskette: the status line after Esc"
end_installer "sample diskette"

# A floppy drive without its diskette: DOS asks; Wiederholen after the folder is there, and
# the browser lists it.
run_with_floppy "$work/floppy"
open_source_browser "no diskette"
expect '│ +Systemfehler +│' "no diskette: the drive error dialog"
expect 'Lesen von Laufwerk A: ist nicht möglich\.' "no diskette: the drive named"
expect '<─┘=Wiederholen   Esc=Abbruch' "no diskette: its buttons"
tmux_ send-keys -t t Enter
sleep 0.3
expect '│ +Systemfehler +│' "no diskette: Wiederholen without it asks again"
mkdir -p "$work/floppy/WP51"
tmux_ send-keys -t t Enter
expect_gone 'Systemfehler' "no diskette: Wiederholen with it"
expect '│ +Quellverzeichnis wählen +│' "no diskette: the source browser"
expect "$(entry WP51 "WordPerfect Version 5\.1")" "no diskette: the folder listed"
# Taken out again, Enter into WP51: asked; Abbruch ends the browser without a notice.
mv "$work/floppy" "$work/floppy.out"
tmux_ send-keys -t t Enter
expect '│ +Systemfehler +│' "taken out: the drive error dialog"
tmux_ send-keys -t t Escape
expect_gone 'Systemfehler' "taken out: Abbruch closes it"
expect_gone 'Quellverzeichnis wählen' "taken out: the browser ended"
expect "$status" "taken out: the status line"
end_installer "no diskette"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
if ((${#missing[@]})); then
    echo "skipped: the checks with ${missing[*]}, which are missing; all others passed"
    exit 77
fi
echo "all installer checks passed"
