#!/usr/bin/env bash
# Builds the disk image reader's fuzz target with clang's libFuzzer and runs it for a short,
# fixed time on a seed corpus of small images written here by mkfs.fat and mtools. Fails on a
# crash, a leak, a hang, a read outside the image or a broken check.
# Usage: fat_image_fuzz_test.sh BUILD_DIR [SECONDS]
name=fat_image
. "$(dirname "$0")/fuzz_lib.sh" "$@"
fuzz_build platform/pc platform/dos platform/emulated_pc.cpp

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

fuzz_run 20 65536
