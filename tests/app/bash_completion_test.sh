#!/usr/bin/env bash
# The bash completion file: the options it offers are the ones --help names, and the values of
# --colors and --sound are the ones the program takes.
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

wanted=$("$build/kaldo-install" --help | grep -oE '(^|[ ,(])--?[a-z][a-z-]*' | tr -d ' ,(' |
    sort -u)
offered=$(complete_words "")
[ "$offered" = "$wanted" ] || fail "offers $(echo $offered), --help names $(echo $wanted)"
[ "$(complete_words --printer-)" = "$(printf -- '--printer-file\n--printer-raw')" ] ||
    fail "--printer- completes to $(complete_words --printer-)"

# Each value offered is one the program accepts, and a wrong one is refused: the list is real.
for option in --colors --sound; do
    values=$(complete_words "$option" "")
    [ -n "$values" ] || fail "$option: no values"
    for value in $values; do
        err=$("$build/kaldo-install" "$option" "$value" --version 2>&1 >/dev/null) ||
            fail "$option $value is refused: $err"
    done
    "$build/kaldo-install" "$option" bogus --version >/dev/null 2>&1 && fail "$option takes anything"
done
[ "$(complete_words --colors 2)" = "256" ] || fail "--colors 2 completes to $(complete_words --colors 2)"

if [ "$failures" -eq 0 ]; then echo "bash completion checks passed"; fi
exit "$failures"
