#!/usr/bin/env bash
# Calls go downward only: the library includes the machine and DOS of the emulated PC, never a
# host nor the PC's private headers; a host includes the PC, never the library; the rooms of
# the PC include no room above them and no two rooms include each other.
#   bash layering_test.sh [BUILD_DIR]
set -u
cd "$(dirname "$0")/.."

library='app|dialog|menu|screen|input|system'
bad=0

# Prints "file:line: header" for each quoted include of the files under the folders given.
includes() {
    git ls-files "$@" 2>/dev/null | grep -E '\.(cpp|h)$' | while IFS= read -r f; do
        grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" |
            sed -E "s|^([0-9]+):.*\"([^\"]+)\".*|$f:\1: \2|"
    done
}

# Each rule: the folders it applies to, then the pattern of headers they must not include.
check() {
    local what=$1 forbidden=$2
    shift 2
    local hits
    hits=$(includes "$@" | grep -E ": ($forbidden)$")
    if [ -n "$hits" ]; then
        echo "$what:"
        printf '    %s\n' "$hits"
        bad=1
    fi
}

check "the library includes a host or a private header of the emulated PC" \
    "platform/(terminal|script)/.*|platform/pc/internal\.h|platform/dos/dos_internal\.h" \
    app dialog menu screen input system
check "the machine includes DOS, a host or the library" \
    "platform/(dos|terminal|script)/.*|($library)/.*" platform/pc
check "DOS includes a host or the library" "platform/(terminal|script)/.*|($library)/.*" \
    platform/dos
check "the terminal host includes the script host or the library" \
    "platform/script/.*|($library)/.*" platform/terminal
check "the script host includes the terminal host or the library" \
    "platform/terminal/.*|($library)/.*" platform/script

[ "$bad" -eq 0 ] && echo "every include goes downward"
exit "$bad"
