#!/bin/sh
# Prints the cleaner's walk times next to find(1) and systemd-tmpfiles(8) on a
# 100,000-entry tree, and the trash count with 10,000 items.
# Usage: bench/cleaner_bench.sh [build-dir]
# Everything happens below a private folder of the build tree; HOME, the XDG folders
# and TMPDIR point there too, so nothing of this machine is touched.
set -eu
build=$(cd "${1:-build}" && pwd -P)
bench="$build/bench/cleaner_bench"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
work=$(mktemp -d "$build/bench-work.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/xdg" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$TMPDIR"

ms() { echo "$(( ($2 - $1) / 1000 ))" | awk '{ printf "%.1f", $1 / 1000 }'; }
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

tree="$TMPDIR/tree"
"$bench" build "$tree"
echo "tree: $(find "$tree" -mindepth 1 | wc -l) entries"

find "$tree" -mindepth 1 -atime +100000 >/dev/null
best=""
for _ in 1 2 3 4 5; do
    t0=$(now); find "$tree" -mindepth 1 -atime +100000 >/dev/null; t1=$(now)
    t=$(ms "$t0" "$t1")
    best=$(awk -v a="$t" -v b="${best:-1e9}" 'BEGIN { print (a < b) ? a : b }')
done
ours=$("$bench" search "$tree")
echo "search (nothing old): ours $ours ms, find -atime $best ms, ratio $(ratio "$ours" "$best")"

# Deletion, against three references that each delete a fresh copy of the same tree:
#   find -delete                       unlinks only: no age test, so no per-entry stat
#   find -amin +60 -mmin +60 -delete   the same work as ours: reads every entry's times
#   systemd-tmpfiles --clean           an "e TREE - - - 1h" line: the tool users already have
# Every entry must look old to all of them alike. Our cleaner also checks the birth (or
# status-change) time, which no touch can set back, so the tree stays new and the clock
# moves instead: ours runs two days ahead through its platform clock, the two age-testing
# references through libfaketime (only the wall clock; stat results pass unchanged), and
# all three delete what is older than one hour. Each run must leave the tree empty: a
# reference that deletes nothing is no reference. Deletion times swing with the file
# system's journal: the four alternate in every round and the medians are compared.
faketime_lib=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n1) || true
[ -n "$faketime_lib" ] || { echo "libfaketime is missing (scripts/install-deps --tests installs it)" >&2; exit 1; }
# No env(1) in between: starting one more program would be counted in their figures.
ahead() { LD_PRELOAD="$faketime_lib" FAKETIME=+2d FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 "$@"; }

# systemd-tmpfiles applies only the lines of a config file named by its absolute path on
# the command line (strace shows it opens no other tmpfiles.d file). The tree's path goes
# into that line unquoted, so it may hold plain characters only.
tmpfiles_conf="$work/quillmere-bench.conf"
tmpfiles=""
if ! command -v systemd-tmpfiles >/dev/null 2>&1; then
    tmpfiles_skipped="systemd-tmpfiles is not installed"
else
    case "$tree" in
    *[!A-Za-z0-9/._-]*) tmpfiles_skipped="the tree's path $tree would need quoting in a tmpfiles.d line" ;;
    *)
        tmpfiles=1
        echo "e $tree - - - 1h" >"$tmpfiles_conf"
        ;;
    esac
fi
[ -n "$tmpfiles" ] || echo "systemd-tmpfiles reference skipped: $tmpfiles_skipped"

fresh_tree() { rm -rf "$tree"; "$bench" build "$tree"; sync; }
emptied() {
    [ "$(find "$tree" -mindepth 1 | wc -l)" -eq 0 ] || { echo "entries left after $1" >&2; exit 1; }
}
# timed FILE COMMAND...: runs COMMAND and appends its wall time in ms to FILE.
timed() {
    out=$1
    shift
    t0=$(now)
    "$@"
    t1=$(now)
    ms "$t0" "$t1" >>"$out"
    echo >>"$out"
}

rounds=5
: >"$work/ours"
: >"$work/find"
: >"$work/find-age"
: >"$work/tmpfiles"
for _ in $(seq $rounds); do
    fresh_tree
    "$bench" delete "$tree" >>"$work/ours"
    emptied "our deletion"
    fresh_tree
    timed "$work/find" find "$tree" -mindepth 1 -delete
    emptied "find -delete"
    fresh_tree
    timed "$work/find-age" ahead find "$tree" -mindepth 1 -amin +60 -mmin +60 -delete
    emptied "find -amin/-mmin -delete"
    if [ -n "$tmpfiles" ]; then
        fresh_tree
        timed "$work/tmpfiles" ahead systemd-tmpfiles --clean "${tmpfiles_conf:?}"
        emptied "systemd-tmpfiles --clean"
    fi
done
median() { sort -n "$1" | awk 'NF { v[n++] = $1 } END { print v[int(n / 2)] }'; }
ours=$(median "$work/ours")
echo "delete (all old), median of $rounds rounds, each tool on a fresh copy of the tree:"
echo "delete median, ours: $ours ms"
reference() {
    theirs=$(median "$2")
    echo "delete median, $1: $theirs ms, ratio $(ratio "$ours" "$theirs") ($3)"
}
reference "find -delete" "$work/find" "unlinks only, no age test"
reference "find -amin/-mmin -delete" "$work/find-age" "reads every entry's times: atime, mtime"
if [ -n "$tmpfiles" ]; then
    reference "systemd-tmpfiles --clean" "$work/tmpfiles" "e line aged 1h: atime, mtime, ctime, birth time"
else
    echo "delete median, systemd-tmpfiles --clean: skipped, $tmpfiles_skipped"
fi
for f in ours find find-age tmpfiles; do
    if [ -s "$work/$f" ]; then
        echo "  rounds, $f (ms): $(grep . "$work/$f" | tr '\n' ' ')"
    fi
done

# The references' figures include starting the tool, ours does not: show that share.
mkdir -p "$TMPDIR/empty"
start_cost() {
    : >"$work/start"
    for _ in 1 2 3 4 5; do timed "$work/start" "$@"; done
    median "$work/start"
}
start_line="  start of each reference on an empty folder (inside its figure), median of 5:"
start_line="$start_line find $(start_cost find "$TMPDIR/empty" -mindepth 1 -delete) ms"
start_line="$start_line, find -amin/-mmin $(start_cost ahead find "$TMPDIR/empty" -mindepth 1 -amin +60 -mmin +60 -delete) ms"
if [ -n "$tmpfiles" ]; then
    echo "e $TMPDIR/empty - - - 1h" >"$work/empty.conf"
    start_line="$start_line, systemd-tmpfiles $(start_cost ahead systemd-tmpfiles --clean "$work/empty.conf") ms"
fi
echo "$start_line"

"$bench" trash
