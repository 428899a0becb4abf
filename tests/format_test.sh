#!/usr/bin/env bash
# Every C++ source of the tree is formatted as .clang-format says.
#   bash format_test.sh BUILD_DIR
set -u
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "skipped: clang-format is missing"; exit 77; }
bad=0
while IFS= read -r f; do
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f"
        bad=1
    fi
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
[ "$bad" -eq 0 ] && echo "all sources formatted"
exit "$bad"
