#!/usr/bin/env bash
# Builds the documentation reader's fuzz target with clang's libFuzzer (the library and the
# emulated PC, on a host of its own) and runs it for a short, fixed time on a seed corpus written
# here. Fails on a crash, a leak, a hang or a broken check.
# Usage: doc_reader_fuzz_test.sh BUILD_DIR [SECONDS]
name=doc_reader
. "$(dirname "$0")/fuzz_lib.sh" "$@"
fuzz_build app screen input menu dialog system platform/pc platform/dos platform/emulated_pc.cpp

# Seeds: line ends of each kind, tabs at and past the 255th column, every byte value, pages.
n=0
seed() {
    printf "$1" >"$work/seeds/$n"
    n=$((n + 1))
}
seed 'Zeile 1\r\nZeile 2\r\n\r\n\tEingerückt\r\n'
seed 'a\tb\n12345678\tx\n\t\t\t\n\fSeite\rCR\rallein\r'
seed 'ohne Zeilenende'
seed '\x00\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x1a\x1b\x7f\x80\xc4\xcd\xdb\xff\n'
head -c 300 /dev/zero | tr '\0' 'x' >"$work/seeds/$n"
n=$((n + 1))
{ head -c 255 /dev/zero | tr '\0' 'y'; printf '\n\n'; } >"$work/seeds/$n"
n=$((n + 1))
{ head -c 40 /dev/zero | tr '\0' '\t'; printf 'A\tB\n'; } >"$work/seeds/$n"
n=$((n + 1))
for i in $(seq 1 30); do echo "Zeile $i"; done >"$work/seeds/$n"

fuzz_run 20 4096
