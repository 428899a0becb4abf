#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` makes it from the build folder's binary: lintian
# (--pedantic, info tags too) reports nothing but German words it takes for misspellings, and
# what lintian looks for is checked here as well: the machine-readable copyright file, the
# changelog in Debian's form made from CHANGELOG.md's releases, the man page compressed, no
# executable that is not a program or a script, stripped and (in an optimised build) hardened
# binaries, libarchive linked by the decoder of self-extractors alone, the README as the user
# guide, bash-completion suggested, the description within 80 columns. Exits 77 when lintian
# is missing and everything else passed.
#   bash package_test.sh BUILD_DIR
set -u
export LC_ALL=C
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for t in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog readelf gzip; do
    command -v "$t" >/dev/null || {
        echo "SKIPPED: $t is missing (tools/setup --tests installs dpkg-dev)"
        exit 77
    }
done
[ -x "$build/kaldo-install" ] && [ -f "$build/CPackConfig.cmake" ] || {
    echo "FAIL: no program or CPackConfig.cmake in $build"
    exit 1
}

work=$(mktemp -d /tmp/kaldo-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

# The package from the binary as built: cpack only installs it into a staging folder.
if ! (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out") \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
debs=("$work"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "FAIL: cpack made ${debs[*]}"
    exit 1
}
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/kaldo-install
hardened=$(sed -n 's/^KALDO_HARDENED:INTERNAL=//p' "$build/CMakeCache.txt")

# --- Control --------------------------------------------------------------------------------

version=$(dpkg-deb -f "$deb" Version)
program=$("$build/kaldo-install" --version | head -n 1)
[[ $program == "kaldo-install $version" || $program == "kaldo-install $version "* ]] ||
    fail "package version $version, the program says: $program"
grep -qE '(^|, )bash-completion($|,| )' <<<"$(dpkg-deb -f "$deb" Suggests)" ||
    fail "Suggests: $(dpkg-deb -f "$deb" Suggests), not bash-completion"
control=$(dpkg-deb -I "$deb" control)
description=$(sed -n '/^Description:/,/^[^ ]/{/^ /p}' <<<"$control")
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "an extended description of a line or two"
long=$(awk 'length > 80 { printf "%d ", NR }' <<<"$description")
[ -z "$long" ] || fail "extended description lines over 80 columns: $long"

# --- Files and modes ------------------------------------------------------------------------

# Every executable is a program or a script; the self-extractor is data (a ZIP behind a stub).
while IFS= read -r -d '' f; do
    rel=${f#"$root"/}
    magic=$(head -c 4 "$f" | od -An -c | tr -d ' ')
    [[ $magic == 177ELF || $magic == '#!'* ]] || fail "$rel: executable, but neither ELF nor #!"
done < <(find "$root" -type f -perm /111 -print0)
sfx=$root/usr/share/kaldo-install/diskette/WORD55/WORD55.EXE
[ -f "$sfx" ] && [ "$(stat -c %a "$sfx")" = 644 ] || fail "WORD55.EXE: missing or not 0644"
mode=$(dpkg-deb -c "$deb" | awk '$NF ~ /WORD55\.EXE$/ { print $1 }')
[ "$mode" = -rw-r--r-- ] || fail "WORD55.EXE in the package: $mode"

# A gzip file as Debian wants it: maximum compression (XFL 2), no name and no time stored.
check_gzip() {
    local f=$1 head
    [ -f "$f" ] || {
        fail "${f#"$root"/}: missing"
        return
    }
    gzip -t "$f" 2>/dev/null || fail "${f#"$root"/}: not gzip"
    head=$(head -c 9 "$f" | od -An -tx1 | tr -d ' \n')
    # ID1 ID2 CM FLG MTIME(4) XFL
    [ "${head:6:2}" = 00 ] || fail "${f#"$root"/}: gzip flags ${head:6:2} (a name is stored)"
    [ "${head:8:8}" = 00000000 ] || fail "${f#"$root"/}: gzip holds a time"
    [ "${head:16:2}" = 02 ] || fail "${f#"$root"/}: not compressed with -9"
}

man=$root/usr/share/man/man1/kaldo-install.1
check_gzip "$man.gz"
[ ! -e "$man" ] || fail "an uncompressed man page too"
[ -f "$man.gz" ] && ! cmp -s <(gzip -dc "$man.gz") "$build/kaldo-install.1" &&
    fail "the packaged man page is not the one the build configured"

# --- The binary -------------------------------------------------------------------------------

bin=$root/usr/bin/kaldo-install
decoder=$root/usr/libexec/kaldo-install/kaldo-unpack
[ -x "$decoder" ] || fail "no decoder at ${decoder#"$root"/}"
for b in "$bin" "$decoder"; do
    [ -f "$b" ] || continue
    name=${b#"$root"/}
    sections=$(readelf -SW "$b" | grep -oE '\] [.a-z_.]+' | cut -c3-)
    for s in .symtab .comment .note; do
        grep -qx -- "$s" <<<"$sections" && fail "$name keeps its $s section"
    done
    if [ "$hardened" = ON ]; then
        readelf -dW "$b" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' ||
            fail "$name does not bind at once (-Wl,-z,now)"
        readelf -lW "$b" | grep -q GNU_RELRO || fail "$name has no RELRO segment"
        readelf -sW --dyn-syms "$b" | grep -qE '__[a-z_]+_chk' ||
            fail "$name calls no fortified function (_FORTIFY_SOURCE)"
    fi
done
# The installer starts without libarchive and what it loads; the decoder has it, and the
# package depends on it as computed from the decoder.
readelf -dW "$bin" | grep -q 'NEEDED.*libarchive' && fail "the installer links libarchive"
[ -f "$decoder" ] && ! readelf -dW "$decoder" | grep -q 'NEEDED.*libarchive' &&
    fail "the decoder does not link libarchive"
grep -qE '(^|, )libarchive[0-9]+' <<<"$(dpkg-deb -f "$deb" Depends)" ||
    fail "Depends: $(dpkg-deb -f "$deb" Depends), without libarchive"

# --- Documents --------------------------------------------------------------------------------

# The copyright file, machine-readable: one paragraph with a dated notice and LICENSE's text.
copyright=$doc/copyright
if [ ! -f "$copyright" ]; then
    fail "no copyright file"
else
    [ "$(head -n 1 "$copyright")" = \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "copyright: not the machine-readable format: $(head -n 1 "$copyright")"
    grep -qx 'Files: \*' "$copyright" || fail "copyright: no 'Files: *' paragraph"
    grep -qE '^Copyright: [0-9]{4}(-[0-9]{4})? .+' "$copyright" || fail "copyright: no dated notice"
    text=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
    want=$(sed -n '/^Copyright/,$p' "$src/LICENSE" | tail -n +2 | sed '/./,$!d')
    [ "$text" = "$want" ] || fail "copyright: the licence text is not LICENSE's"
fi
[ ! -e "$doc/LICENSE" ] || fail "the licence a second time, as LICENSE"

# The changelog: Debian's format, as dpkg reads it, newest entry this version; an entry for each
# dated release of CHANGELOG.md with an item for each of its list items; [Unreleased] left out.
check_gzip "$doc/changelog.gz"
if [ -f "$doc/changelog.gz" ]; then
    gzip -dc "$doc/changelog.gz" >"$work/changelog"
    parsed=$(dpkg-parsechangelog -l "$work/changelog" 2>"$work/parse.err")
    [ ! -s "$work/parse.err" ] || fail "dpkg-parsechangelog: $(cat "$work/parse.err")"
    [ "$(sed -n 's/^Version: //p' <<<"$parsed")" = "$version" ] ||
        fail "the changelog's newest entry is not $version"
    released=$(grep -oE "^## \[${version//./\\.}\] - [0-9-]+$" "$src/CHANGELOG.md" |
        grep -oE '[0-9-]+$')
    [ -n "$released" ] &&
        [ "$(date -u -d "$(sed -n 's/^Date: //p' <<<"$parsed")" +%F)" = "$released" ] ||
        fail "the changelog's date is not that of release $version in CHANGELOG.md"
    entries=$(dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all |
        sed -n 's/^Version: //p' | tr '\n' ' ')
    want=$(grep -oE '^## \[[0-9][^]]*\] - [0-9-]+$' "$src/CHANGELOG.md" |
        sed -E 's/^## \[([^]]+)\].*/\1/' | tr '\n' ' ')
    [ "$entries" = "$want" ] || fail "changelog entries '$entries', releases '$want'"
    items=$(grep -c '^  \* ' "$work/changelog")
    want=$(awk '/^## \[Unreleased\]/ { on = 0; next } /^## \[/ { on = 1 } on && /^- /' \
        "$src/CHANGELOG.md" | wc -l)
    [ "$items" -eq "$want" ] || fail "the changelog has $items items, CHANGELOG.md's releases $want"
    grep -q 'Unreleased' "$work/changelog" && fail "the changelog names [Unreleased]"
    # The change lines, that is; the trailer line holds what it must.
    long=$(awk '/^  / && length > 80 { printf "%d ", NR }' "$work/changelog")
    [ -z "$long" ] || fail "changelog lines over 80 columns: $long"
fi

# The README is the user guide: every section of README.md but the developers'.
developers='The two commands|Install and package|Layout|For developers'
guide=$doc/README.md
if [ ! -f "$guide" ]; then
    fail "no README.md in /usr/share/doc/kaldo-install"
else
    want=$(grep '^## ' "$src/README.md" | grep -vxE "## ($developers)")
    [ "$(grep '^## ' "$guide")" = "$want" ] ||
        fail "the installed README's sections: $(grep '^## ' "$guide" | tr '\n' ' ')"
    grep -qx '## User guide' "$guide" || fail "the installed README has no user guide"
    grep -q '^ *!\[' "$guide" && fail "the installed README shows pictures it does not have"
    grep -q 'cmake ' "$guide" && fail "the installed README tells how to build"
fi

# --- lintian ----------------------------------------------------------------------------------

# Words lintian's English dictionary takes for misspellings that are German, as meant.
german='Programm|Programms'
if command -v lintian >/dev/null; then
    lintian --pedantic -E -I "$deb" >"$work/lintian" 2>"$work/lintian.err"
    # lintian only grumbles on stderr that it runs as root; anything else is its failure.
    errors=$(grep -v 'running with root privileges' "$work/lintian.err")
    [ -z "$errors" ] || fail "lintian: $errors"
    while IFS= read -r line; do
        read -r _ _ tag word _ <<<"$line"
        [[ $tag == spelling-error-* && $word =~ ^($german)$ ]] && continue
        # The hardening flags are those of an optimised build, not of -O0 or the sanitizers.
        [[ $hardened != ON && $tag == hardening-* ]] && continue
        fail "lintian: $line"
    done < <(grep -E '^[EWIPXO]: ' "$work/lintian")
else
    lintian=missing
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
if [ "${lintian:-}" = missing ]; then
    echo "SKIPPED: lintian is not installed (tools/setup --tests); the other checks passed"
    exit 77
fi
echo "package checks passed: $(basename "$deb")"
