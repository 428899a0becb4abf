#!/usr/bin/env bash
# The installer without its screen, as a script runs it: no terminal (standard input and output
# are files or pipes, TERM unset). --list of the sample diskette and of an image of it,
# --install into a folder drive, a failing archive, each refusal with its exit status and
# nothing run, --dry-run changing nothing, and the archive's output as lines of text in a UTF-8
# and in the C locale.
#   bash unattended_test.sh BUILD_DIR
set -u
prog=$(cd "${1:?usage: unattended_test.sh BUILD_DIR}" && pwd)/kaldo-install
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/kaldo-unattended.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

# Runs the program as a script would: stdin empty, stdout and stderr into files, no TERM; a
# run that hangs fails.
# Sets rc, out and err.
run() {
    timeout 60 env -u TERM LC_ALL="${LOCALE:-C.UTF-8}" XDG_CACHE_HOME="$work/cache" \
        XDG_STATE_HOME="${STATE:-$work/state}" "$prog" "$@" \
        </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

# --- --list ------------------------------------------------------------------------------------

# What the list must say, from the diskette itself and the names its maker gives the
# applications (tools/make-diskette), not from the installer's table.
expected=$(
    cd "$src/share/diskette" && for d in */; do
        d=${d%/}
        app=$(sed -n "s/^    \[$d\]='\(.*\)'$/\1/p" "$src/tools/make-diskette")
        printf '%s\t%s\t%s\t%s\n' "$d" "$app" "$d.EXE" "$d.DOK"
    done | LC_ALL=C sort
)
[ "$(wc -l <<<"$expected")" -ge 9 ] || fail "the sample diskette has fewer folders than expected"
run --drive "A=$src/share/diskette" --drive "C=$work" --list
[ "$rc" -eq 0 ] || fail "--list of the sample diskette: exit $rc ($err)"
[ "$out" = "$expected" ] || fail "--list of the sample diskette printed:
$out
expected:
$expected"

"$src/tools/make-diskette" --image "$work/treiber.img" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; fail "tools/make-diskette --image failed"; }
run --drive "A=$work/treiber.img" --drive "C=$work" --list
[ "$rc" -eq 0 ] || fail "--list of the image: exit $rc ($err)"
[ "$out" = "$expected" ] || fail "--list of the image printed: $out"

# The floppy drive named by --from; empty fields for what a folder lacks.
mkdir -p "$work/b/EMPTY" "$work/b/WP51"
cp "$src/share/diskette/WP51/WP51.DOK" "$work/b/WP51/"
run --drive "A=$src/share/diskette" --drive "B=$work/b" --drive "C=$work" --list --from B:
[ "$rc" -eq 0 ] || fail "--list --from B:: exit $rc ($err)"
[ "$out" = $'EMPTY\t\t\t\nWP51\tWordPerfect Version 5.1\t\tWP51.DOK' ] ||
    fail "--list --from B: printed: $(cat -A <<<"$out")"

# A drive that cannot be read is 4, one that is not mapped 2; both say so.
head -c 4096 /dev/zero >"$work/zero.img"
while IFS='|' read -r what status pattern args; do
    # shellcheck disable=SC2086
    run $args --list
    [ "$rc" -eq "$status" ] || fail "--list, $what: exit $rc, not $status ($err)"
    grep -q "^kaldo-install: $pattern" <<<"$err" || fail "--list, $what said: $err"
    [ -z "$out" ] || fail "--list, $what printed: $out"
done <<EOF
no diskette in A:|4|drive A: cannot be read|--drive A=$work/missing --drive C=$work
an image without FAT|4|drive A: cannot be read|--drive A=$work/zero.img --drive C=$work
A: not mapped|2|drive A: is not mapped|--drive C=$work
B: not mapped|2|drive B: is not mapped|--drive A=$work --drive C=$work --from B
EOF

# --- --install ---------------------------------------------------------------------------------

# A diskette of test archives: each host archive notes that it ran.
disk=$work/disk
ran=$work/ran
mkdir -p "$disk/GOOD" "$disk/FAIL" "$disk/NOEXE" "$disk/TALK" "$work/c/TREIBER" "$work/c/T2"
archive() {
    printf '#!/bin/sh\necho "$0 $*" >>%q\n%s\n' "$ran" "$2" >"$1"
    chmod +x "$1"
}
archive "$disk/GOOD/GOOD.EXE" 'echo "Entpacke GOOD.DRV"; echo drv >"$1/GOOD.DRV"'
archive "$disk/FAIL/FAIL.EXE" 'echo "Fehler beim Entpacken"; exit 1'
cp "$src/share/diskette/WP51/WP51.DOK" "$disk/NOEXE/"
# A path as long as a DOS directory may be, for a command line over 127 characters.
deep=LONGNAME/LONGNAME/LONGNAME/LONGNAME/LONGNAME/LONGNAME/LONGNAM
mkdir -p "$disk/$deep" "$work/c/$deep"
archive "$disk/$deep/GOOD.EXE" 'exit 0'
deep_dos=${deep//\//\\}
drives=(--drive "A=$disk" --drive "C=$work/c" --drive "D=$work/treiber.img")

run "${drives[@]}" --install GOOD --to 'C:\TREIBER'
[ "$rc" -eq 0 ] || fail "--install GOOD: exit $rc ($err)"
[ "$(cat "$work/c/TREIBER/GOOD.DRV" 2>/dev/null)" = drv ] || fail "--install GOOD wrote nothing"
[ "$out" = "Entpacke GOOD.DRV" ] || fail "--install GOOD printed: $(cat -A <<<"$out")"
[ -z "$err" ] || fail "--install GOOD said: $err"
# The same command line as the dialog's: the archive's host path and the target's.
[ "$(cat "$ran")" = "$disk/GOOD/GOOD.EXE $work/c/TREIBER" ] || fail "GOOD.EXE ran as: $(cat "$ran")"

# A folder given as a DOS path on the floppy drive, and a target in lower case.
rm -f "$ran" "$work/c/TREIBER/GOOD.DRV"
run "${drives[@]}" --install 'a:\good' --to 'c:\treiber'
[ "$rc" -eq 0 ] && [ -f "$work/c/TREIBER/GOOD.DRV" ] || fail "--install a:\\good: exit $rc ($err)"

# The sample driver WP51 unpacks its files.
run --drive "A=$src/share/diskette" --drive "C=$work/c" --install WP51 --to 'C:\T2'
[ "$rc" -eq 0 ] || fail "--install WP51: exit $rc ($err)"
for f in KLD24.PRS KLD9.PRS KLDLP8.PRS LIESMICH.TXT; do
    [ -s "$work/c/T2/$f" ] || fail "--install WP51 did not write $f"
    grep -qx "Entpacke $f *\.\.\. OK" <<<"$out" || fail "--install WP51 did not say $f: $out"
done

# An archive that fails is 3, with its exit status.
rm -f "$ran"
run "${drives[@]}" --install FAIL --to 'C:\TREIBER'
[ "$rc" -eq 3 ] || fail "a failing archive: exit $rc"
[ "$out" = "Fehler beim Entpacken" ] || fail "a failing archive printed: $out"
grep -q "^kaldo-install: the archive FAIL.EXE ended with exit status 1$" <<<"$err" ||
    fail "a failing archive said: $err"

# Each refusal: its status, its message, and nothing run or written.
before=$(cd "$work/c" && find . | sort)
while IFS='|' read -r what status pattern folder target extra; do
    rm -f "$ran"
    # shellcheck disable=SC2086
    run "${drives[@]}" --install "$folder" --to "$target" $extra
    [ "$rc" -eq "$status" ] || fail "$what: exit $rc, not $status ($err)"
    grep -q "^kaldo-install: $pattern" <<<"$err" || fail "$what said: $err"
    [ ! -e "$ran" ] || fail "$what: the archive ran"
    [ -z "$out" ] || fail "$what printed: $out"
    [ "$(cd "$work/c" && find . | sort)" = "$before" ] || fail "$what changed drive C:"
done <<EOF
a folder that does not exist|2|the driver folder A:\\\\NOPE does not exist|NOPE|C:\\TREIBER|
a folder without an archive|2|no driver archive (\*.EXE) in A:\\\\NOEXE|NOEXE|C:\\TREIBER|
the diskette's root|2|the root of A: is no driver folder|A:\\|C:\\TREIBER|
a folder off the floppy drive|2|C:\\\\TREIBER is not on the floppy drive A:|C:\\TREIBER|C:\\T2|
a target that is a root|2|the target C:\\\\ is a root|GOOD|C:\\|
a root reached by ..|2|the target C:\\\\ is a root|GOOD|C:\\TREIBER\\..|
a target that does not exist|2|the target directory C:\\\\MISSING does not exist|GOOD|C:\\MISSING|
a target on an unmapped drive|2|drive E: is not mapped|GOOD|E:\\TREIBER|
a target on the floppy drive|2|A: is a floppy drive|GOOD|A:\\GOOD|
a command line over 127 characters|2|the command line would be longer than DOS's 127|$deep_dos|C:\\$deep_dos|
an image without ,rw|2|D: is write-protected|GOOD|D:\\WP51|
a dry run into a missing target|2|the target directory C:\\\\MISSING does not exist|GOOD|C:\\MISSING|--dry-run
EOF

# --dry-run: the command line and the host paths, nothing run or written.
rm -f "$ran" "$work/c/TREIBER/GOOD.DRV"
before=$(cd "$work/c" && find . | sort)
run "${drives[@]}" --install GOOD --to 'C:\TREIBER' --dry-run
[ "$rc" -eq 0 ] || fail "--dry-run: exit $rc ($err)"
[ ! -e "$ran" ] || fail "--dry-run ran the archive"
[ "$(cd "$work/c" && find . | sort)" = "$before" ] || fail "--dry-run changed drive C:"
expected="command line: A:\\GOOD\\GOOD.EXE  C:\\TREIBER
program: $disk/GOOD/GOOD.EXE
argument: $work/c/TREIBER
working folder: $disk/GOOD"
[ "$out" = "$expected" ] || fail "--dry-run printed:
$out"
# A self-extractor names its target; its archive is not unpacked.
mkdir -p "$work/c/SFX"
run --drive "A=$src/share/diskette" --drive "C=$work/c" --install WORD55 --to 'C:\SFX' --dry-run
[ "$rc" -eq 0 ] || fail "--dry-run of a self-extractor: exit $rc ($err)"
grep -qx 'command line: A:\\WORD55\\WORD55.EXE  C:\\SFX' <<<"$out" ||
    fail "--dry-run of a self-extractor printed: $out"
grep -qxF "self-extractor: unpacks into C:\\SFX ($work/c/SFX)" <<<"$out" ||
    fail "--dry-run of a self-extractor printed: $out"
[ -z "$(ls -A "$work/c/SFX")" ] || fail "--dry-run of a self-extractor unpacked"

# An unattended install is recorded as one from the screen; a dry run is not.
mkdir -p "$work/c/REC"
STATE=$work/rec run "${drives[@]}" --install GOOD --to 'C:\REC' --dry-run
STATE=$work/rec run --installed
[ -z "$out" ] || fail "a dry run was recorded: $out"
STATE=$work/rec run "${drives[@]}" --install GOOD --to 'C:\REC'
STATE=$work/rec run --installed
[ "$(wc -l <<<"$out")" -eq 1 ] && grep -qF 'A:\GOOD → C:\REC' <<<"$out" ||
    fail "the unattended install was not recorded: $out"

# A DOS self-extractor unpacks its files and says so; a damaged one fails with 3.
mkdir -p "$work/c/SFX2" "$work/bad/WORD55"
run --drive "A=$src/share/diskette" --drive "C=$work/c" --install WORD55 --to 'C:\SFX2'
[ "$rc" -eq 0 ] || fail "--install WORD55: exit $rc ($err)"
[ -n "$(ls -A "$work/c/SFX2")" ] || fail "--install WORD55 wrote nothing"
for f in "$work/c/SFX2"/*; do
    grep -qF "${f##*/}" <<<"$out" || fail "--install WORD55 did not name ${f##*/}: $out"
done
# Its dry run lists what the install wrote, each with its size, and writes nothing.
mkdir -p "$work/c/SFX4"
run --drive "A=$src/share/diskette" --drive "C=$work/c" --install WORD55 --to 'C:\SFX4' --dry-run
written=$(cd "$work/c/SFX2" && for f in *; do printf 'file: %s\t%s\n' "$f" "$(stat -c %s "$f")"; done)
[ "$(grep '^file: ' <<<"$out" | LC_ALL=C sort)" = "$(LC_ALL=C sort <<<"$written")" ] ||
    fail "the dry run of WORD55 listed:
$out
the install wrote:
$written"
[ -z "$(ls -A "$work/c/SFX4")" ] || fail "the dry run of WORD55 wrote into its target"
size=$(stat -c %s "$src/share/diskette/WORD55/WORD55.EXE")
head -c $((size - 200)) "$src/share/diskette/WORD55/WORD55.EXE" >"$work/bad/WORD55/WORD55.EXE"
mkdir -p "$work/c/SFX3"
run --drive "A=$work/bad" --drive "C=$work/c" --install WORD55 --to 'C:\SFX3'
[ "$rc" -eq 3 ] || fail "a damaged self-extractor: exit $rc ($out)"
grep -q "^kaldo-install: the self-extractor WORD55.EXE failed$" <<<"$err" ||
    fail "a damaged self-extractor said: $err"
run --drive "A=$work/bad" --drive "C=$work/c" --install WORD55 --to 'C:\SFX3' --dry-run
grep -qx "the self-extractor would end with its message after these" <<<"$out" ||
    fail "the dry run of a damaged self-extractor printed: $out"

# Into an image made writable: the dry run leaves it as it was, the install writes into it.
if command -v mtype >/dev/null; then
    cp "$work/treiber.img" "$work/rw.img"
    rw=(--drive "A=$disk" --drive "C=$work/c" --drive "D=$work/rw.img,rw")
    run "${rw[@]}" --install GOOD --to 'D:\WP51' --dry-run
    [ "$rc" -eq 0 ] || fail "--dry-run into a writable image: exit $rc ($err)"
    grep -qxF "image: D: is $work/rw.img, written into after the run" <<<"$out" ||
        fail "--dry-run into a writable image printed: $out"
    cmp -s "$work/treiber.img" "$work/rw.img" || fail "--dry-run changed the writable image"
    run "${rw[@]}" --install GOOD --to 'D:\WP51'
    [ "$rc" -eq 0 ] || fail "--install into a writable image: exit $rc ($err)"
    [ "$(MTOOLSRC=/dev/null mtype -i "$work/rw.img" ::WP51/GOOD.DRV 2>&1)" = drv ] ||
        fail "--install into a writable image: no GOOD.DRV in it"
fi

# A program on a diskette image runs from a copy: the dry run says so and makes none.
run --drive "A=$work/treiber.img" --drive "C=$work/c" --install WP51 --to 'C:\T2' --dry-run
[ "$rc" -eq 0 ] || fail "--dry-run off an image: exit $rc ($err)"
grep -qx 'program: WP51.EXE (copied off the diskette image to run)' <<<"$out" ||
    fail "--dry-run off an image printed: $out"
[ ! -e "$work/cache/kaldo-install/run" ] || [ -z "$(ls -A "$work/cache/kaldo-install/run")" ] ||
    fail "--dry-run off an image copied the program"

# SIGTERM while the archive runs ends it and what it started, then the program, by the signal.
mkdir -p "$disk/SLOW"
archive "$disk/SLOW/SLOW.EXE" "sleep 60 & echo \$! >$work/slow.pid; wait"
rm -f "$work/slow.pid"
env -u TERM XDG_STATE_HOME="$work/state" "$prog" "${drives[@]}" --install SLOW --to 'C:\TREIBER' </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
    [ -s "$work/slow.pid" ] && break
    sleep 0.05
done
[ -s "$work/slow.pid" ] || fail "SLOW.EXE did not start"
kill -TERM "$pid"
wait "$pid"
rc=$?
[ "$rc" -eq 143 ] || fail "SIGTERM during the archive: exit $rc"
sleep_pid=$(cat "$work/slow.pid" 2>/dev/null)
if [ -n "$sleep_pid" ] && kill -0 "$sleep_pid" 2>/dev/null; then
    fail "SIGTERM left the archive's sleep running"
    kill "$sleep_pid"
fi

# --- the archive's output as lines -----------------------------------------------------------

# More lines than the screen has rows, each once and in order; escape sequences and carriage
# returns taken as a terminal takes them; umlauts in the locale's characters; a read of the
# input finds its end at once.
archive "$disk/TALK/TALK.EXE" '
printf "\033[1mfett\033[0m \033[31mrot\033[0m\n"
printf "50%%\r100%%\n"
printf "Gr\303\274\303\237e\n"
if read -r line; then echo "read: $line"; else echo "no input"; fi
i=1; while [ $i -le 40 ]; do echo "line $i"; i=$((i + 1)); done'
for locale in C.UTF-8 C; do
    umlaut=Grüße
    [ "$locale" = C ] && umlaut=Gruse
    want=$(printf 'fett rot\n100%%\n%s\nno input\n' "$umlaut" && seq -f 'line %g' 1 40)
    LOCALE=$locale run "${drives[@]}" --install TALK --to 'C:\TREIBER'
    [ "$rc" -eq 0 ] || fail "TALK in $locale: exit $rc ($err)"
    [ "$out" = "$want" ] || fail "TALK in $locale printed:
$(cat -A <<<"$out")"
done

# --- the command line --------------------------------------------------------------------------

while IFS='|' read -r what pattern args; do
    # shellcheck disable=SC2086
    run $args
    [ "$rc" -eq 2 ] || fail "$what: exit $rc"
    grep -qF "kaldo-install: $pattern" <<<"$err" || fail "$what said: $err"
done <<'EOF'
--to without --install|--to goes with --install|--to C:\T
--install without --to|--install wants --to DOSPATH|--install WP51
--dry-run without --install|--dry-run goes with --install|--dry-run
--from alone|--from goes with --list or --install|--from A:
--list and --install|--list and --install exclude each other|--list --install WP51 --to C:\T
--no-intro with --list|--no-intro is for the screen|--no-intro --list
--from without a letter|--from wants a drive letter|--list --from 1:
--to without its drive letter|--to wants a DOS path such as C:\TREIBER: TREIBER|--install WP51 --to TREIBER
--to whose backslash the shell took|--to wants a DOS path such as C:\TREIBER: C:TREIBER (quote it for the shell: 'C:\TREIBER')|--install WP51 --to C:TREIBER
EOF

# The text of --list that cannot be written is an error.
env -u TERM XDG_STATE_HOME="$work/state" "$prog" --drive "A=$src/share/diskette" --drive "C=$work" --list >/dev/full 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || fail "--list into /dev/full: exit $rc"
grep -q "^kaldo-install: write error" "$work/err" || fail "--list into /dev/full said: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "unattended use: all checks passed"
exit $((failures > 0))
