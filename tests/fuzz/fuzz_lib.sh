# Shared by the fuzz tests: the work folder, the compiler check, building a target from the
# project's sources, and running it. Source it after setting name (the target's name).
#   name=doc_reader; . tests/fuzz/fuzz_lib.sh "$@"
set -euo pipefail

build=${1:?usage: ${name}_fuzz_test.sh BUILD_DIR [SECONDS]}
# A few seconds at a developer's desk, about 20 in CI, as long as asked for by hand.
seconds=${2:-$([ "${CI:-}" = true ] && echo 20 || echo 4)}
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$build/fuzz/$name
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

# Builds $work/${name}_fuzz from tests/fuzz/${name}_fuzz.cpp and every source of the folders
# (or files) named, each source its object, as many at a time as there are processors.
fuzz_build() {
    local flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -I"$src"
        -DKALDO_SOURCE_DIR="\"$src\"" -DKALDO_DATA_DIR="\"$src\"")
    local sources=("$src/tests/fuzz/${name}_fuzz.cpp") d s failed=0
    for d in "$@"; do
        if [ -f "$src/$d" ]; then sources+=("$src/$d"); else sources+=("$src/$d"/*.cpp); fi
    done
    compile() {
        local rel=${1#"$src"/}
        "$cxx" "${flags[@]}" -c "$1" -o "$work/obj/${rel//\//_}.o" 2>>"$work/build.log"
    }
    for s in "${sources[@]}"; do
        compile "$s" &
        if (($(jobs -rp | wc -l) >= $(nproc))); then wait -n || failed=1; fi
    done
    while (($(jobs -rp | wc -l) > 0)); do wait -n || failed=1; done
    ((failed == 0)) || {
        cat "$work/build.log" >&2
        echo "${name}_fuzz: the build failed" >&2
        exit 1
    }
    # Libraries the emulated PC may use, when they are there.
    local libs=() p more
    for p in vterm libarchive; do
        if pkg-config --exists "$p" 2>/dev/null; then
            read -ra more <<<"$(pkg-config --libs "$p")"
            libs+=("${more[@]}")
        fi
    done
    "$cxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o "${libs[@]}" -lpthread -ldl \
        -o "$work/${name}_fuzz"
}

# Runs the target on the corpus and the seeds for $seconds: fuzz_run TIMEOUT MAX_LEN.
fuzz_run() {
    ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-} \
        "$work/${name}_fuzz" -max_total_time="$seconds" -timeout="$1" -max_len="$2" \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
        "$work/corpus" "$work/seeds" 2>"$work/log" || {
        tail -n 40 "$work/log" >&2
        echo "${name}_fuzz failed; artifacts in $work" >&2
        exit 1
    }
    tail -n 12 "$work/log"
}
