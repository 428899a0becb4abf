#!/usr/bin/env bash
# The man page as the build configures it: groff and mandoc's lint take it without a warning,
# its lines fit 80 bytes, its header shows the program's version and the date of that release
# in CHANGELOG.md, it names every option --help names and points to the related programs.
#   bash man_page_test.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: man_page_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
page=$build/kaldo-install.1
command -v groff >/dev/null || {
    echo "SKIPPED: groff is not installed"
    exit 77
}
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
[ -f "$page" ] || {
    echo "FAIL: no $page"
    exit 1
}

warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
grep -q "@" "$page" && fail "a placeholder was left: $(grep "@" "$page")"
# mandoc's lint also reports style: text lines over 80 bytes, a missing date, ...
mandoc=1
if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint: $lint"
else
    mandoc=0
fi
# Every line, requests too, in the source and as configured.
for f in "$src/doc/kaldo-install.1.in" "$page"; do
    long=$(LC_ALL=C awk 'length > 80 { printf "%d ", FNR }' "$f")
    [ -z "$long" ] || fail "${f##*/}: lines over 80 bytes: $long"
done

text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | col -bx)
version=$("$build/kaldo-install" --version | head -n 1)
grep -qF "$version" <<<"$text" || fail "the page does not show '$version'"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS DRIVES FILES ENVIRONMENT \
    "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done
# The header's date is the one of this version's release in the changelog.
number=$(grep -oE '[0-9]+(\.[0-9]+)+' <<<"$version" | head -n 1)
released=$(grep -oE "^## \[${number//./\\.}\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$" "$src/CHANGELOG.md" |
    grep -oE '[0-9-]+$')
[ -n "$released" ] || fail "CHANGELOG.md has no dated release $number"
date=$(sed -n 's/^\.TH [^ ]* [^ ]* "\{0,1\}\([^ "]*\).*/\1/p' "$page")
[ "$date" = "$released" ] || fail ".TH has the date '$date', not $number's release '$released'"
grep -qE "^ *kaldo-install ${number//./\\.} +$released +KALDO-INSTALL\(1\)$" <<<"$text" ||
    fail "the page's footer does not show version $number and date $released"
see_also=$(sed -n '/^SEE ALSO$/,/^[A-Z]/p' <<<"$text")
for ref in 'lp(1)' 'mtools(1)' 'tmux(1)' 'screen(1)'; do
    grep -qF "$ref" <<<"$see_also" || fail "SEE ALSO does not name $ref"
done

# Every option of --help (its "Options:" part: its examples hold other programs' options),
# each as a heading of OPTIONS ("-h, --help" gives both).
options=$("$build/kaldo-install" --help | sed -n '/^Options:$/,/^$/p' |
    grep -oE '(^|[ ,(])--?[a-z][a-z-]*' | tr -d ' ,(' | sort -u)
[ -n "$options" ] || fail "no options found in --help"
headings=$(sed -n '/^OPTIONS$/,/^KEYS$/p' <<<"$text" | grep -oE '^ {7}(--?[a-z][a-z-]*(, )?)+' |
    grep -oE -- '--?[a-z][a-z-]*' | sort -u)
for option in $options; do
    grep -qx -- "$option" <<<"$headings" || fail "OPTIONS does not describe $option"
done
for variable in COLORTERM TERM NO_COLOR SHELL XDG_CACHE_HOME XDG_DATA_HOME; do
    sed -n '/^ENVIRONMENT$/,/^EXIT STATUS$/p' <<<"$text" | grep -qE "^ {7}$variable( |\$)" ||
        fail "ENVIRONMENT does not describe $variable"
done

# Every exit status of --help, each as a heading of EXIT STATUS.
statuses=$("$build/kaldo-install" --help | sed -n '/^Exit status:$/,/^$/p' | grep -oE '^  [0-9]+ ' |
    tr -d ' ')
[ -n "$statuses" ] || fail "no exit statuses found in --help"
for status in $statuses; do
    sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' <<<"$text" | grep -qE "^ {7}$status( |$)" ||
        fail "EXIT STATUS does not describe $status"
done

if [ "$failures" -ne 0 ]; then exit "$failures"; fi
if [ "$mandoc" -eq 0 ]; then
    echo "SKIPPED: mandoc is not installed (tools/setup --tests); the other checks passed"
    exit 77
fi
echo "man page checks passed"
