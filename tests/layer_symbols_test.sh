#!/usr/bin/env bash
# Calls go downward only, also a call declared by hand that no include shows: every symbol a
# layer's library leaves undefined is defined by the layers beneath it that it may use, or by
# the run time and the system libraries the program links. The layers and what each may use
# come from BUILD_DIR/layers.txt, which CMake writes from the list it links the libraries by.
# The one link that goes up is the fatal-error entry: declared at the bottom of the library,
# defined by the reporter in system/.
#   bash layer_symbols_test.sh BUILD_DIR
set -u
build=${1:?build folder}
map=$build/layers.txt
program=$build/kaldo-install
command -v nm >/dev/null || exit 77
[ -f "$map" ] && [ -x "$program" ] || {
    echo "no $map or $program: build first" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The global symbols an archive defines, and those its objects take from elsewhere.
defined() { nm -P -g --defined-only "$1" 2>/dev/null | awk 'NF >= 2 && $2 ~ /^[A-TV-Za-z]$/ { print $1 }'; }
undefined() { nm -P -u "$1" 2>/dev/null | awk 'NF >= 2 && $2 == "U" { print $1 }'; }

layers=()
while IFS=: read -r layer _; do
    [ -n "$layer" ] || continue
    lib=$build/lib$layer.a
    [ -f "$lib" ] || {
        echo "no library $lib for the layer $layer" >&2
        exit 1
    }
    defined "$lib" | sort -u >"$work/$layer.def"
    layers+=("$layer")
done <"$map"

# What the program takes from the system: the dynamic symbols of every shared library it
# loads (the C and C++ run time, libvterm, libarchive, libtinfo, the sanitizer run time), the
# static parts of the run time, and what the linker itself defines.
{
    ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
        while IFS= read -r so; do nm -D --defined-only "$so" 2>/dev/null; done |
        awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }'
    for a in "$(${CXX:-g++} -print-libgcc-file-name)" \
        "$(${CXX:-g++} -print-file-name=libc_nonshared.a)"; do
        [ -f "$a" ] && defined "$a"
    done
    printf '%s\n' __dso_handle _GLOBAL_OFFSET_TABLE_ __ehdr_start __executable_start
} | sort -u >"$work/system.def"

entry=$(grep -x '_Z17SysLaufzeitfehler[A-Za-z0-9_]*' "$work/kaldo_system.def")
bad=0
while IFS=: read -r layer below; do
    [ -n "$layer" ] || continue
    cat "$work/$layer.def" >"$work/allowed"
    for b in $below; do cat "$work/$b.def" >>"$work/allowed"; done
    cat "$work/system.def" >>"$work/allowed"
    case $layer in kaldo_input | kaldo_screen | kaldo_menu | kaldo_dialog) echo "$entry" >>"$work/allowed" ;; esac
    sort -u -o "$work/allowed" "$work/allowed"
    undefined "$build/lib$layer.a" | sort -u | comm -23 - "$work/allowed" >"$work/missing"
    [ -s "$work/missing" ] || continue
    bad=1
    echo "$layer uses what the layers beneath it do not define:"
    while IFS= read -r sym; do
        owner=
        for l in "${layers[@]}"; do
            grep -qxF -- "$sym" "$work/$l.def" && owner="$owner $l"
        done
        where="defined nowhere in the project"
        [ -z "$owner" ] || where="defined in$owner"
        printf '    %s (%s)\n' "$(echo "$sym" | c++filt)" "$where"
    done <"$work/missing"
done <"$map"

[ "$bad" -eq 0 ] && echo "every layer uses only the layers beneath it"
exit "$bad"
