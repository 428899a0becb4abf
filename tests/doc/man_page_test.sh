#!/usr/bin/env bash
# The man page as the build configures it: groff renders it without a warning, it shows the
# program's version, and it names every option --help names.
#   bash man_page_test.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: man_page_test.sh BUILD_DIR}" && pwd)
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

text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | col -bx)
version=$("$build/kaldo-install" --version | head -n 1)
grep -qF "$version" <<<"$text" || fail "the page does not show '$version'"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS DRIVES FILES ENVIRONMENT \
    "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done

# Every option of --help, each as a heading of OPTIONS ("-h, --help" gives both).
options=$("$build/kaldo-install" --help | grep -oE '(^|[ ,(])--?[a-z][a-z-]*' | tr -d ' ,(' |
    sort -u)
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
statuses=$("$build/kaldo-install" --help | sed -n '/^Exit status:$/,$p' | grep -oE '^  [0-9]+ ' |
    tr -d ' ')
[ -n "$statuses" ] || fail "no exit statuses found in --help"
for status in $statuses; do
    sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' <<<"$text" | grep -qE "^ {7}$status( |$)" ||
        fail "EXIT STATUS does not describe $status"
done

if [ "$failures" -eq 0 ]; then echo "man page checks passed"; fi
exit "$failures"
