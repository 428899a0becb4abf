# Shared by the tmux tests: a tmux server of their own, failure reports with the pane, waiting
# for the pane to show something. Source it after setting sock and work.
#   sock=NAME work=$(mktemp -d ...); . tests/tmux_lib.sh

# The screens hold UTF-8 glyphs: grep and tmux must read them as characters, whatever locale
# the test runs in.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# The installer's lines the tests wait for: the desktop's status line, the copy's status line
# under the documentation, and the text at the end of a copy.
status='^ \[Alt\] oder \[F10\] = Menü +\[F9\] = Tastenbelegung'
kopie='^ \[ESC\] = Abbruch   \[F8\] = Info drucken auf LPT1  \[EINGABE\] = Treiber kopieren'
ende='Kopiervorgang beendet, bitte drücken Sie eine Taste\.'

tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    echo "----- pane -----"
    tmux_ capture-pane -p -t t 2>/dev/null | sed -e 's/^/| /'
    echo "----------------"
    failures=$((failures + 1))
}

# Waits until the pane shows the extended regular expression; the timeout in tenths.
wait_for() {
    local pattern=$1 tenths=${2:-80}
    for ((i = 0; i < tenths; i++)); do
        tmux_ capture-pane -p -t t | grep -Eq -- "$pattern" && return 0
        sleep 0.1
    done
    return 1
}
expect() { wait_for "$1" "${3:-80}" || fail "${2:-expected} /$1/"; }

# Waits until the pattern is gone from the pane.
wait_gone() {
    local pattern=$1
    for ((i = 0; i < 80; i++)); do
        tmux_ capture-pane -p -t t | grep -Eq -- "$pattern" || return 0
        sleep 0.1
    done
    return 1
}
expect_gone() { wait_gone "$1" || fail "${2:-gone} /$1/"; }

# Opens the pane "t" (80 x 25) on a plain shell in $work with its own HOME and a prompt that
# is easy to find ("ready>"), so that each run of the program can be a script whose exit
# status and terminal modes are read after it in any case.
start_shell_pane() {
    mkdir -p "$work/home"
    tmux_ new-session -d -s t -x 80 -y 25 -c "$work" \
        "env -i PATH=/usr/bin:/bin HOME=$work/home SHELL=/bin/bash TERM=screen LANG=C.UTF-8 \
         PS1='ready> ' bash --norc --noprofile"
    wait_for '^ready>' || fail "the pane's shell did not start"
}

# The installer opens with two screens: the about notice, which Enter closes, and the page on
# how to use the program, which Esc closes. Passes both, as every session begins.
pass_opening_screens() {
    expect 'Installationsprogramm für KALDO Druckertreiber' "the about notice at start"
    tmux_ send-keys -t t Enter
    expect 'Hilfe für Bedienung des Programmes' "the usage page after the about notice"
    tmux_ send-keys -t t Escape
    expect_gone 'Hilfe für Bedienung des Programmes' "Esc closes the usage page"
}

# "Datei", "Treiber kopieren" with nothing chosen yet: the floppy and the hard-disk dialogs
# taken as they come, up to the source browser.
open_copy_to_source() {
    tmux_ send-keys -t t M-d
    expect '│  Treiber kopieren +│' "$1: the \"Datei\" pull-down"
    tmux_ send-keys -t t t
    expect '│ +Diskettenlaufwerk wählen +│' "$1: first the floppy dialog"
    tmux_ send-keys -t t Enter
    expect '│ +Festplattenlaufwerk wählen +│' "$1: then the hard-disk dialog"
    tmux_ send-keys -t t Enter
    expect '│ +Quellverzeichnis wählen +│' "$1: then the source browser"
}

# In the source browser of the sample diskette: into WP51 (the eighth folder), F5 chooses it,
# and F5 in the target browser chooses the directory it starts in, which must be $1 (a regex).
choose_wp51_into() {
    tmux_ send-keys -t t Down Down Down Down Down Down Down Enter
    expect '│ Aktuelles Verzeichnis:  A:\\WP51 +│' "Enter goes into WP51"
    tmux_ send-keys -t t F5
    expect '│ +Zielverzeichnis wählen +│' "then the target browser"
    expect "│ Aktuelles Verzeichnis:  $1 +│" "the target browser starts in $1"
    tmux_ send-keys -t t F5
}

# "Datei", "Ende" in the installer: exit code 0 (the pane's run script echoes "rc=N"), the
# shell's prompt back, the alternate screen off, the cursor on, no mouse reporting, and, when
# the run script saved `stty -g` into $work/before and $work/after, the same terminal settings.
end_installer() {
    tmux_ send-keys -t t M-d
    expect '│  Ende +│' "$1: the \"Datei\" pull-down"
    tmux_ send-keys -t t e
    expect '^rc=0$' "$1: \"Ende\": exit code 0" 50
    wait_for '^ready>' 30
    local modes
    modes=$(tmux_ display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')
    [ "$modes" = "0 1 0" ] || fail "$1: after the end: alternate screen off, cursor on (have $modes)"
    [ -e "$work/before" ] || return 0
    for ((i = 0; i < 30; i++)); do
        [ -s "$work/after" ] && break
        sleep 0.1
    done
    cmp -s "$work/before" "$work/after" || fail "$1: stty -g differs after the program"
}
