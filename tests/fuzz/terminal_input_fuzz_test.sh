#!/usr/bin/env bash
# Builds the terminal input decoder's fuzz target with clang's libFuzzer and runs it for a short,
# fixed time on a seed corpus written here. Fails on a crash, a leak, a hang or a broken check.
# Usage: terminal_input_fuzz_test.sh BUILD_DIR [SECONDS]
name=terminal_input
. "$(dirname "$0")/fuzz_lib.sh" "$@"
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "$src/tests/fuzz/terminal_input_fuzz.cpp" "$src/platform/terminal/terminal_input.cpp" \
    "$src/platform/pc/pckeys.cpp" "$src/platform/pc/cp437.cpp" -o "$work/terminal_input_fuzz"

# Seeds: the first byte picks legacy (even) or kitty (odd) decoding and the read sizes.
n=0
seed() {
    printf "$1" >"$work/seeds/$n"
    n=$((n + 1))
}
seed '\x00\t\r\n\x7f\x08\x01\x1aabcXYZ019'
seed '\x02\x1bOP\x1b[15~\x1b[1;5A\x1b[1;3P\x1bO2P\x1b[11^\x1b[23$\x1b[[A\x1b[Z\x1b\t'
seed '\x04\x1ba\x1bA\x1b0\x1b\r\x1b\x7f\x1b\x1b\x1b\x1b[A\x1b\x1bOP\x1b[\x1bO'
seed '\x06\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xe2\x82\xac\xf0\x9f\x98\x80\xc0\xaf\xed\xa0\x80\xc3'
seed '\x08\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<2;11;5M\x1b[<0;11;5m\x1b[<35;99999;0M\x1b[M !!\x1b[32;5;6M'
seed '\x0a\x1b[?11u\x1b[?62;22c\x1b[8;25;80t\x1b[12;40R\x1b]11;rgb:0/0/0\x07\x1bP>|x\x1b\\'
seed '\x01\x1b[57443;3u\x1b[57443;1:3u\x1b[97;3u\x1b[97;2;65u\x1b[57441;2u\x1b[27u\x1b[13;1:3u'
seed '\x03\x1b[1;5:2A\x1b[15;1:3~\x1b[57400u\x1b[49:33;2u\x1b[246;2u\x1b[27;5;99~\x1b[?1u'
seed '\x0c\x1b[99999999999999999999;99999999999999999999A\x1b[1:2:3:4;5:6:7u\x1b[1 q\x1b[?2026;2$y'

fuzz_run 10 4096
