#!/usr/bin/env bash
# Builds the documentation reader's fuzz target with clang's libFuzzer (the library and the
# emulated PC, on a host of its own) and runs it for a short, fixed time on a seed corpus written
# here. Fails on a crash, a leak, a hang or a broken check.
# Usage: doc_reader_fuzz_test.sh BUILD_DIR [SECONDS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [SECONDS]}
# A few seconds at a developer's desk, about 20 in CI, as long as asked for by hand.
seconds=${2:-$([ "${CI:-}" = true ] && echo 20 || echo 4)}
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$build/fuzz/doc_reader
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/obj"

cxx=${FUZZ_CXX:-clang++}
# Without clang and its libFuzzer runtime there is nothing to build: skipped, not failed.
command -v "$cxx" >/dev/null || {
    echo "skipped: $cxx is missing"
    exit 77
}
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer,address,undefined - -o "$work/probe" 2>"$work/probe.log" || {
    cat "$work/probe.log"
    echo "skipped: $cxx cannot link libFuzzer with the sanitizers (libclang-rt-dev missing?)"
    exit 77
}
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -I"$src"
    -DKALDO_SOURCE_DIR="\"$src\"" -DKALDO_DATA_DIR="\"$src\"")
sources=("$src/tests/fuzz/doc_reader_fuzz.cpp")
for d in app screen input menu dialog system platform/pc platform/dos; do
    sources+=("$src/$d"/*.cpp)
done

# Each source its object, as many at a time as there are processors.
compile() {
    local rel=${1#"$src"/}
    "$cxx" "${flags[@]}" -c "$1" -o "$work/obj/${rel//\//_}.o" 2>>"$work/build.log"
}
failed=0
for s in "${sources[@]}"; do
    compile "$s" &
    if (($(jobs -rp | wc -l) >= $(nproc))); then wait -n || failed=1; fi
done
while (($(jobs -rp | wc -l) > 0)); do wait -n || failed=1; done
((failed == 0)) || {
    cat "$work/build.log" >&2
    echo "doc_reader_fuzz: the build failed" >&2
    exit 1
}
# Libraries the emulated PC may use, when they are there.
libs=()
for p in vterm libarchive; do
    if pkg-config --exists "$p" 2>/dev/null; then
        read -ra more <<<"$(pkg-config --libs "$p")"
        libs+=("${more[@]}")
    fi
done
"$cxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o "${libs[@]}" -lpthread -ldl \
    -o "$work/doc_reader_fuzz"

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

ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-} \
    "$work/doc_reader_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=4096 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "$work/seeds" 2>"$work/log" || {
    tail -n 40 "$work/log" >&2
    echo "doc_reader_fuzz failed; artifacts in $work" >&2
    exit 1
}
tail -n 12 "$work/log"
