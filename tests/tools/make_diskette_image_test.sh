#!/usr/bin/env bash
# tools/make-diskette --image: a clean 1.44 MB FAT12 image holding exactly the committed sample
# diskette, byte for byte, the same bytes on every run; and clear refusals when mtools is
# missing, a name is no 8.3 name or the diskette does not fit.
#   bash make_diskette_image_test.sh BUILD_DIR
set -u
export LC_ALL=C

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$src/tools/make-diskette
disk=$src/share/diskette
for t in mcopy mdir fsck.fat file; do
    command -v "$t" >/dev/null || {
        echo "FAIL: $t is missing (tools/setup --tests installs mtools and dosfstools)"
        exit 1
    }
done

work=$(mktemp -d /tmp/kaldo-image.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The reading side must not depend on the user's mtools configuration either.
export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1

failures=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

listing() {
    find "$1" -mindepth 1 -printf '%P\t%y\t%s\n' | sort
}

disk_before=$(listing "$disk")

# --- The image --------------------------------------------------------------------------------

image=$work/a.img
if ! out=$("$tool" --image "$image" 2>&1); then
    fail "make-diskette --image: $out"
else
    [ "$(stat -c %s "$image")" -eq 1474560 ] || fail "image of $(stat -c %s "$image") bytes"
    fsck=$(fsck.fat -n "$image" 2>&1) || fail "fsck.fat finds faults: $fsck"
    kind=$(file -b "$image")
    [[ $kind == *'FAT (12 bit)'* && $kind == *'label: "KALDO'* ]] ||
        fail "file says: $kind"

    # Everything back out of the image: the same tree, the same bytes, nothing else.
    mkdir "$work/out"
    err=$(mcopy -s -n -i "$image" '::*' "$work/out/" 2>&1) || fail "mcopy out: $err"
    [ "$(listing "$work/out")" = "$(listing "$disk")" ] ||
        fail "the image's tree differs: $(diff <(listing "$disk") <(listing "$work/out"))"
    diff -r "$disk" "$work/out" >"$work/diff" 2>&1 || fail "contents differ: $(cat "$work/diff")"

    # Fixed dates: every entry carries the same one, and not the clock's.
    dates=$(mdir -/ -i "$image" :: | grep -oE '[0-9]{4}-[0-9]{2}-[0-9]{2} +[0-9]{2}:[0-9]{2}' |
        sort -u)
    [ -n "$dates" ] && [ "$(wc -l <<<"$dates")" -eq 1 ] || fail "dates in the image: $dates"
    [[ $dates != "$(date +%F)"* && $dates != "$(date -u +%F)"* ]] ||
        fail "the image carries today's date: $dates"

    # A second run two seconds later (a different time in a FAT entry), in another time zone
    # and with a ~/.mtoolsrc that mtools would refuse: the same bytes.
    mkdir "$work/home"
    printf 'drive a: file="/nonexistent" @@@\n' >"$work/home/.mtoolsrc"
    sleep 2
    out=$(HOME=$work/home TZ=Pacific/Kiritimati "$tool" --image "$work/b.img" 2>&1) ||
        fail "second run: $out"
    cmp -s "$image" "$work/b.img" || fail "two runs give different images: $(cmp "$image" "$work/b.img")"

    # Over an existing file: replaced, not appended to.
    printf 'alt' >"$work/c.img"
    "$tool" --image "$work/c.img" >/dev/null 2>&1 && cmp -s "$image" "$work/c.img" ||
        fail "an existing file is not replaced by the image"
fi
[ "$(listing "$disk")" = "$disk_before" ] || fail "make-diskette --image changed share/diskette"

# --- Refusals ---------------------------------------------------------------------------------

# A copy of the script in a tree of its own, so that its diskette can be made to misfit.
tree=$work/tree
mkdir -p "$tree/tools" "$tree/share/diskette/SUB"
cp "$tool" "$tree/tools/"
printf 'x\r\n' >"$tree/share/diskette/SUB/A.TXT"
# Only bash and dirname: the script has to find mtools missing before anything else.
mkdir "$work/nomtools"
ln -s "$(command -v bash)" "$(command -v dirname)" "$work/nomtools/"

while IFS='|' read -r label setup expect; do
    rm -rf "$tree/share/diskette/BIG.DAT" "$tree/share/diskette/lang.txt" "$work"/r.img*
    path=$PATH
    case $setup in
    big) head -c 1500000 /dev/zero >"$tree/share/diskette/BIG.DAT" ;;
    longname) printf 'x\r\n' >"$tree/share/diskette/lang.txt" ;;
    nomtools) path=$work/nomtools ;;
    esac
    out=$(PATH=$path "$work/nomtools/bash" "$tree/tools/make-diskette" --image "$work/r.img" 2>&1)
    rc=$?
    [ "$rc" -ne 0 ] || fail "$label: accepted"
    grep -q "^make-diskette: .*$expect" <<<"$out" || fail "$label: says '$out'"
    compgen -G "$work/r.img*" >/dev/null && fail "$label: left $(ls "$work"/r.img*)"
done <<'EOF'
a diskette over 1.44 MB|big|does not fit into a 1.44 MB diskette
a name that is no 8.3 name|longname|lang.txt: not an upper-case 8.3 name
mtools missing|nomtools|mformat is missing
EOF
out=$("$tool" --image 2>&1) && fail "--image without a file: accepted"
grep -q '^make-diskette: usage: ' <<<"$out" || fail "--image without a file: says '$out'"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "make-diskette --image: image checked against share/diskette"
