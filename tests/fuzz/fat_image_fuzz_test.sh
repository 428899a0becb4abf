#!/usr/bin/env bash
# Builds the disk image reader's fuzz target with clang's libFuzzer and runs it for a short,
# fixed time on a seed corpus of small images written here by mkfs.fat and mtools. Fails on a
# crash, a leak, a hang, a read outside the image or a broken check.
# Usage: fat_image_fuzz_test.sh BUILD_DIR [SECONDS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [SECONDS]}
# A few seconds at a developer's desk, about 20 in CI, as long as asked for by hand.
seconds=${2:-$([ "${CI:-}" = true ] && echo 20 || echo 4)}
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$build/fuzz/fat_image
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
sources=("$src/tests/fuzz/fat_image_fuzz.cpp")
for d in platform/pc platform/dos; do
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
    echo "fat_image_fuzz: the build failed" >&2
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
    -o "$work/fat_image_fuzz"

# Seeds: tiny FAT12 volumes with a label, folders, a long name, a file over clusters, a
# deleted entry; one behind a partition table. Without the tools, a boot sector alone.
export MTOOLS_SKIP_CHECK=1
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
    head -c 1500 /dev/urandom >"$work/big.bin"
    echo hallo >"$work/klein.txt"
    mkfs.fat -C -F 12 -r 16 -f 1 -s 1 -n TINY "$work/seeds/0" 40 >/dev/null
    mmd -i "$work/seeds/0" ::/SUB ::/SUB/TIEF
    mcopy -i "$work/seeds/0" "$work/big.bin" "$work/klein.txt" ::/SUB/TIEF/
    mcopy -i "$work/seeds/0" "$work/klein.txt" "::/Ein langer Name.txt"
    mcopy -i "$work/seeds/0" "$work/klein.txt" ::/WEG.TXT
    mdel -i "$work/seeds/0" ::/WEG.TXT
    mkfs.fat -C -F 12 -r 32 -f 2 -s 2 "$work/seeds/1" 48 >/dev/null
    mcopy -i "$work/seeds/1" "$work/big.bin" ::/
    # A partition table in front of seed 0: type 01h from sector 1.
    { printf '\0%.0s' $(seq 446); printf '\0\0\0\0\001\0\0\0\001\0\0\0\120\0\0\0'
      printf '\0%.0s' $(seq 48); printf '\125\252'; cat "$work/seeds/0"; } >"$work/seeds/2"
else
    { printf '\353\074\220MSDOS5.0\0\002\001\001\0\002\020\0\120\0\370\001\0'
      head -c 20000 /dev/zero; } >"$work/seeds/0"
fi

ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-} \
    "$work/fat_image_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=65536 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "$work/seeds" 2>"$work/log" || {
    tail -n 40 "$work/log" >&2
    echo "fat_image_fuzz failed; artifacts in $work" >&2
    exit 1
}
tail -n 12 "$work/log"
