#!/usr/bin/env bash
# The bash completion file: the options it offers are the ones --help names, the values of
# --colors, --sound and --charset are the ones the program takes, and --drive L= offers
# folders, diskette images and, below /dev/, block devices.
#   bash bash_completion_test.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: bash_completion_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$src/share/bash-completion/kaldo-install"
complete -p kaldo-install >/dev/null 2>&1 || fail "no completion registered for kaldo-install"

complete_words() { # the words typed so far, the last one being completed
    COMP_WORDS=(kaldo-install "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _kaldo_install
    printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# The options of --help's "Options:" part (its examples hold other programs' options).
wanted=$("$build/kaldo-install" --help | sed -n '/^Options:$/,/^$/p' |
    grep -oE '(^|[ ,(])--?[a-z][a-z-]*' | tr -d ' ,(' | sort -u)
offered=$(complete_words "")
[ "$offered" = "$wanted" ] || fail "offers $(echo $offered), --help names $(echo $wanted)"
[ "$(complete_words --printer-)" = "$(printf -- '--printer-file\n--printer-raw')" ] ||
    fail "--printer- completes to $(complete_words --printer-)"

# --uninstall offers the installations recorded that are not undone yet.
state=$(mktemp -d)
mkdir -p "$state/kaldo-install"
for n in 1 2 3; do
    printf '{"kind":"install","n":%d,"time":"t","folder":"A:\\\\X","application":"",' "$n"
    printf '"archive":"X.EXE","target":"C:\\\\T","drive_folder":"/c","host":"/c/T","status":0,'
    printf '"files":[],"folders":[]}\n'
done >"$state/kaldo-install/installed.jsonl"
printf '{"kind":"removal","undoes":2,"time":"t","target":"C:\\\\T","removed":[],"kept":[],' \
    >>"$state/kaldo-install/installed.jsonl"
printf '"folders_removed":[]}\n' >>"$state/kaldo-install/installed.jsonl"
got=$(PATH=$build:$PATH XDG_STATE_HOME=$state complete_words --uninstall "" | tr '\n' ' ')
[ "$got" = "1 3 " ] || fail "--uninstall completes to '$got'"
rm -rf "$state"

# Each value offered is one the program accepts, and a wrong one is refused: the list is real.
for option in --colors --sound --charset; do
    values=$(complete_words "$option" "")
    [ -n "$values" ] || fail "$option: no values"
    for value in $values; do
        err=$("$build/kaldo-install" "$option" "$value" --version 2>&1 >/dev/null) ||
            fail "$option $value is refused: $err"
    done
    "$build/kaldo-install" "$option" bogus --version >/dev/null 2>&1 && fail "$option takes anything"
done
[ "$(complete_words --colors 2)" = "256" ] || fail "--colors 2 completes to $(complete_words --colors 2)"

# --drive L=: bash splits the words at each =, so the path is a word of its own (the letter and
# the = before it), or L=PATH is one word when = is not a word break.
dir=$(mktemp -d /tmp/kaldo-completion.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/sub" "$dir/x.img.d"
touch "$dir/treiber.img" "$dir/ALT.IMA" "$dir/Disk.Img" "$dir/notes.txt" "$dir/a.img.bak" \
    "$dir/img"
block=$(find /dev -maxdepth 1 -type b | head -n1)
[ -z "$block" ] || ln -s "$block" "$dir/blk" # a block device, but not typed below /dev/
images="$dir/ALT.IMA $dir/Disk.Img $dir/sub $dir/treiber.img $dir/x.img.d"
while IFS='|' read -r label expect words; do
    eval "set -- $words"
    got=$(cd "$dir" && complete_words "$@" | tr '\n' ' ')
    [ "$got" = "$(eval "echo $expect") " ] || fail "$label: offers '$got'"
done <<'EOF2'
folders and images, in any case|$images|--drive A = "$dir/"
nothing typed after the =|ALT.IMA Disk.Img sub treiber.img x.img.d|--drive c =
the --drive= form|$dir/treiber.img|--drive = A = "$dir/t"
L=PATH as one word|A=$dir/treiber.img|--drive "A=$dir/t"
not after a word that is no letter||--drive AB = "$dir/"
EOF2
# Below /dev/: block devices and folders, not the character devices.
wanted=$(find -L /dev -mindepth 1 -maxdepth 1 \( -type b -o -type d \) 2>/dev/null | sort)
got=$(complete_words --drive A = /dev/)
[ "$got" = "$wanted" ] || fail "/dev/ offers $(echo $got), wanted $(echo $wanted)"

if [ "$failures" -eq 0 ]; then echo "bash completion checks passed"; fi
exit "$failures"
