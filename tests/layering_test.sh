#!/usr/bin/env bash
# Calls go downward only: each folder of the library includes only the folders beneath it (app,
# system, dialog, menu, screen, input) and the machine and DOS of the emulated PC, never a
# host; a host includes the PC, never the library; the rooms of the PC include no room above
# them and no two rooms include each other; a room's private headers stay in the room.
# tests/layer_symbols_test.sh checks the calls themselves.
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

check "the library includes a host" "platform/(terminal|script|batch)/.*" \
    app dialog menu screen input system
# From the top down; a folder may include those after it.
order=(app system dialog menu screen input)
for ((i = 1; i < ${#order[@]}; ++i)); do
    above=$(
        IFS='|'
        echo "${order[*]:0:i}"
    )
    check "${order[i]}/ includes a folder above it" "($above)/.*" "${order[i]}"
done
check "a private header of the machine is included outside it" "platform/pc/internal\.h" \
    $(git ls-files | grep -E '\.(cpp|h)$' | grep -v '^platform/pc/')
check "a private header of DOS is included outside it and its tests" \
    "platform/dos/(dos_(internal|names|resolve|drive|drive_map|child_screen|program|parts|sfx|sfx_parts|install_parts|image_write_parts)|fat_image|fd)\.h" \
    $(git ls-files | grep -E '\.(cpp|h)$' | grep -vE '^(platform|tests/platform|tests/fuzz)/dos/|^tests/fuzz/')
check "the root of the emulated PC includes more than the machine and DOS" \
    "platform/(terminal|script|batch)/.*|($library)/.*" platform/emulated_pc.cpp
check "the machine includes DOS, a host or the library" \
    "platform/(dos|terminal|script|batch)/.*|($library)/.*" platform/pc
check "DOS includes a host or the library" "platform/(terminal|script|batch)/.*|($library)/.*" \
    platform/dos
# The decoder of self-extractors is a program of its own: it stands on nothing of the others.
check "the decoder includes the library, a host, the machine or DOS" \
    "platform/(pc|dos|terminal|script|batch)/.*|($library)/.*" platform/unpack
check "the terminal host includes another host or the library" \
    "platform/(script|batch)/.*|($library)/.*" platform/terminal
check "the script host includes another host or the library" \
    "platform/(terminal|batch)/.*|($library)/.*" platform/script
check "the headless host includes another host or the library" \
    "platform/(terminal|script)/.*|($library)/.*" platform/batch

[ "$bad" -eq 0 ] && echo "every include goes downward"
exit "$bad"
