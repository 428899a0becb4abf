#!/usr/bin/env bash
# The sample driver diskette: its layout as DOS sees it, its documentation files as the viewer
# reads them (code page 437, CR LF, 78 columns), and every driver archive run into awkward
# target paths without writing anything outside the target.
#   bash diskette_test.sh BUILD_DIR
set -u
export LC_ALL=C

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
disk=$src/share/diskette
[ -d "$disk" ] || {
    echo "no diskette at $disk"
    exit 1
}

work=$(mktemp -d /tmp/kaldo-diskette.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

# Every name and type below a folder, with size, time and link target of what is not a
# directory (a directory's time changes whenever an entry comes and goes).
listing() {
    find "$1" \( -type d -printf '%P\t%y\n' \) -o -printf '%P\t%y\t%s\t%T@\t%l\n' | sort
}

is_dos_name() {
    [[ $1 =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]]
}

# A text as a DOS program reads it: every line ends in CR LF, no other control characters,
# lines of at most 78 characters, no UTF-8; with "german", umlauts in code page 437 must occur.
check_dos_text() {
    local f=$1 german=${2:-} lines crlf long
    [ -s "$f" ] || {
        fail "$f: empty"
        return
    }
    lines=$(wc -l <"$f")
    crlf=$(grep -c $'\r$' "$f")
    [ "$lines" -eq "$crlf" ] || fail "$f: $((lines - crlf)) line(s) without CR LF"
    [ "$(tail -c1 "$f" | od -An -tx1 | tr -d ' \n')" = 0a ] || fail "$f: last line without CR LF"
    if grep -q $'\r.' "$f"; then fail "$f: a CR inside a line"; fi
    if grep -q $'[\x01-\x09\x0b\x0c\x0e-\x1f\x7f]' "$f"; then
        fail "$f: control characters (tab, form feed, Ctrl+Z, ...)"
    fi
    if [ "$(tr -d '\000' <"$f" | wc -c)" -ne "$(wc -c <"$f")" ]; then fail "$f: NUL bytes"; fi
    long=$(tr -d '\r' <"$f" | grep -n '^.\{79\}' | cut -d: -f1 | tr '\n' ' ')
    [ -z "$long" ] || fail "$f: lines over 78 columns: $long"
    # C3 xx is how UTF-8 writes ä ö ü ß Ä Ö Ü; E2 94/95 xx its box-drawing characters.
    if grep -q $'\xc3[\x80-\xbf]\|\xe2[\x94\x95][\x80-\xbf]' "$f"; then
        fail "$f: UTF-8 where code page 437 belongs"
    fi
    if [ -n "$german" ] && ! grep -q $'[\x84\x94\x81\xe1\x8e\x99\x9a]' "$f"; then
        fail "$f: no umlaut in code page 437 (84h, 94h, 81h, E1h, 8Eh, 99h, 9Ah)"
    fi
}

# --- Layout -----------------------------------------------------------------------------------

while IFS= read -r -d '' p; do
    rel=${p#"$disk"/}
    is_dos_name "${p##*/}" || fail "$rel: not an upper-case 8.3 name"
    [[ $rel != */*/* ]] || fail "$rel: deeper than one directory"
done < <(find "$disk" -mindepth 1 -print0)

root_files=()
for p in "$disk"/*; do [ -f "$p" ] && root_files+=("${p##*/}"); done
[ "${#root_files[@]}" -eq 1 ] && [[ ${root_files[0]} == *.DOK ]] ||
    fail "the root holds ${root_files[*]:-nothing} instead of one general .DOK"
for f in "${root_files[@]}"; do [[ $f == *.DOK ]] && check_dos_text "$disk/$f" german; done

archives=()
for d in "$disk"/*/; do
    d=${d%/}
    name=${d##*/}
    files=$(cd "$d" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
    [ "$files" = "$name.DOK $name.EXE " ] ||
        fail "$name: holds '$files' instead of exactly $name.DOK and $name.EXE"
    [ -f "$d/$name.DOK" ] && check_dos_text "$d/$name.DOK" german
    exe=$d/$name.EXE
    [ -f "$exe" ] || continue
    # A DOS self-extractor is data the program unpacks, never run on the host: not executable.
    # The program's own unpacking is tested with the copy.
    if [ "$(head -c2 "$exe")" = MZ ]; then
        [ "$(stat -c %a "$exe")" = 644 ] || fail "$name.EXE: mode $(stat -c %a "$exe"), not 644"
        grep -q 'PK' "$exe" || fail "$name.EXE: a DOS program without a ZIP archive"
        continue
    fi
    [ "$(stat -c %a "$exe")" = 755 ] || fail "$name.EXE: mode $(stat -c %a "$exe"), not 755"
    archives+=("$exe")
    [ "$(head -n1 "$exe")" = '#!/bin/sh' ] || fail "$name.EXE: does not start with #!/bin/sh"
done
[ "${#archives[@]}" -gt 0 ] || fail "no driver archives at all"

# --- Archives ---------------------------------------------------------------------------------

disk_before=$(listing "$disk")

# Names that break an archive which forgets a quote: blanks, quotes, command substitutions,
# globs, a newline, a leading dash (an option to mkdir or rm), and missing parents.
targets=(
    "Ziel mit Blank"
    "O'Brien \"Treiber\""
    '$(touch PWNED); `touch PWNED` && x | y * ?'
    $'Zeile\nzwei'
    "-Ziel"
    "Neu/Unter Ebene"
)

box=$work/box # everything an archive may touch lives here
mkdir -p "$box/cwd" "$box/aussen"
printf 'nicht anfassen\r\n' >"$box/aussen/ALT.TXT"
# A bystander named like a word of a split "Ziel mit Blank/...": an unquoted rm would take it.
printf 'Nachbar\n' >"$box/cwd/mit"

for exe in "${archives[@]}"; do
    name=$(basename "$exe" .EXE)
    first=""
    for t in "${targets[@]}"; do
        # A leading dash goes in relative, the others as the absolute host path the runner gives.
        if [[ $t == -* ]]; then arg=$t; else arg=$box/cwd/$t; fi
        target=$box/cwd/$t
        before=$(listing "$box")
        out=$(cd "$box/cwd" && "$exe" "$arg" 2>"$work/err")
        rc=$?
        what="$name.EXE into '$t'"
        [ "$rc" -eq 0 ] || fail "$what: exit $rc ($(cat "$work/err"))"
        [ -s "$work/err" ] && fail "$what: error output: $(cat "$work/err")"
        unpacked=()
        for f in "$target"/*; do [ -e "$f" ] && unpacked+=("${f##*/}"); done
        n=${#unpacked[@]}
        ((n >= 2 && n <= 4)) || fail "$what: $n files unpacked, expected two to four"
        for f in "${unpacked[@]}"; do
            is_dos_name "$f" || fail "$what: unpacked $f, not an 8.3 name"
            [ -f "$target/$f" ] && [ ! -L "$target/$f" ] || fail "$what: $f is no plain file"
            grep -qxF "Entpacke $(printf '%-12s' "$f") ... OK" <<<"$out" ||
                fail "$what: no progress line for $f"
            check_dos_text "$target/$f"
            # Same bytes whatever the path: nothing of the path leaks into a file.
            [ -z "$first" ] || cmp -s "$target/$f" "$first/$f" || fail "$what: $f differs"
        done
        [ "$(grep -c '^Entpacke ' <<<"$out")" -eq "$n" ] ||
            fail "$what: progress lines do not match the files"
        [[ $(tail -n1 <<<"$out") =~ ^\ *$n\ Datei\(en\)\ entpackt$ ]] ||
            fail "$what: final line '$(tail -n1 <<<"$out")'"
        if [ -z "$first" ]; then
            first=$work/first
            rm -rf "$first"
            cp -a "$target" "$first"
        fi
        # Take away what the archive made; the box must be as it was.
        rm -rf -- "$box/cwd/${t%%/*}"
        [ "$(listing "$box")" = "$before" ] || fail "$what: wrote outside the target"
    done

    # Into a target that already holds the files: symbolic links planted under the names are
    # replaced, the files they point to stay as they were.
    target=$box/cwd/vorhanden
    mkdir -p "$target"
    for f in "$first"/*; do ln -s "$box/aussen/ALT.TXT" "$target/${f##*/}"; done
    out=$("$exe" "$target" 2>&1) || fail "$name.EXE over planted links: exit $? ($out)"
    [ "$(cat "$box/aussen/ALT.TXT")" = $'nicht anfassen\r' ] ||
        fail "$name.EXE wrote through a symbolic link"
    for f in "$first"/*; do
        [ ! -L "$target/${f##*/}" ] && cmp -s "$target/${f##*/}" "$f" ||
            fail "$name.EXE left ${f##*/} as a link or wrong"
    done

    # A name taken by a directory: that file fails, the others still arrive, and the failure
    # is reported as one, not as success.
    blocked=$(ls "$first" | head -n1)
    rm -f "$target/$blocked"
    mkdir "$target/$blocked"
    out=$("$exe" "$target" 2>"$work/err")
    rc=$?
    [ "$rc" -eq 2 ] || fail "$name.EXE with $blocked blocked: exit $rc, expected 2"
    grep -qxF "Entpacke $(printf '%-12s' "$blocked") ... FEHLER" <<<"$out" ||
        fail "$name.EXE with $blocked blocked: no FEHLER line"
    grep -q '^Fehler: 1 Datei(en) konnten nicht entpackt werden\.$' "$work/err" ||
        fail "$name.EXE with $blocked blocked: no error summary"
    for f in "$first"/*; do
        [ "${f##*/}" = "$blocked" ] || cmp -s "$target/${f##*/}" "$f" ||
            fail "$name.EXE with $blocked blocked: ${f##*/} missing"
    done
    rm -rf "$target" "$first"

    # Refused calls: usage for a missing, empty or extra argument; a DOS path nobody
    # translated; a target that is a file. None of them may create anything.
    printf 'x\n' >"$box/cwd/DATEI"
    before=$(listing "$box")
    while IFS='|' read -r expect label args; do
        eval "set -- $args"
        (cd "$box/cwd" && "$exe" "$@") >"$work/out" 2>"$work/err"
        rc=$?
        [ "$rc" -eq "$expect" ] || fail "$name.EXE $label: exit $rc, expected $expect"
        [ -s "$work/err" ] || fail "$name.EXE $label: no message"
        case $label in usage*)
            grep -q "^Aufruf: $name.EXE ZIELVERZEICHNIS$" "$work/err" ||
                fail "$name.EXE $label: no German usage"
            ;;
        esac
    done <<'EOF'
1|usage without an argument|
1|usage with an empty argument|""
1|usage with two arguments|"a" "b"
1|a DOS path|'C:\ZIEL'
1|a bare DOS drive|'C:'
2|a target that is a file|DATEI
2|a target below a file|DATEI/unter
EOF
    [ "$(listing "$box")" = "$before" ] || fail "$name.EXE: a refused call created something"
    rm -f "$box/cwd/DATEI"
done

[ "$(listing "$disk")" = "$disk_before" ] || fail "an archive wrote into the diskette"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "diskette: ${#archives[@]} archives, layout and documentation files checked"
