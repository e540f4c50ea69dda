#!/bin/sh
# Prints the cleaner's walk times next to find(1) on a 100,000-entry tree, and the
# trash count with 10,000 items. Usage: bench/cleaner_bench.sh [build-dir]
# Everything happens below a private folder of the build tree; HOME, the XDG folders
# and TMPDIR point there too, so nothing of this machine is touched.
set -eu
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/cleaner_bench"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
work=$(mktemp -d "$build/bench-work.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/xdg" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$TMPDIR"

ms() { echo "$(( ($2 - $1) / 1000 ))" | awk '{ printf "%.1f", $1 / 1000 }'; }
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

tree="$work/tree"
"$bench" build "$tree"
echo "tree: $(find "$tree" -mindepth 1 | wc -l) entries"

find "$tree" -mindepth 1 -atime +100000 >/dev/null
best=""
for i in 1 2 3 4 5; do
    t0=$(now); find "$tree" -mindepth 1 -atime +100000 >/dev/null; t1=$(now)
    t=$(ms "$t0" "$t1")
    best=$(awk -v a="$t" -v b="${best:-1e9}" 'BEGIN { print (a < b) ? a : b }')
done
ours=$("$bench" search "$tree")
echo "search (nothing old): ours $ours ms, find -atime $best ms, ratio $(ratio "$ours" "$best")"

# Deletion times swing with the file system's journal: alternate the two and compare medians.
rounds=5
: >"$work/ours" >"$work/theirs"
for i in $(seq $rounds); do
    rm -rf "$tree"; "$bench" build "$tree"; sync
    t0=$(now); find "$tree" -mindepth 1 -delete; t1=$(now)
    ms "$t0" "$t1" >>"$work/theirs"; echo >>"$work/theirs"
    rm -rf "$tree"; "$bench" build "$tree"; sync
    "$bench" delete "$tree" >>"$work/ours"
    [ "$(find "$tree" -mindepth 1 | wc -l)" -eq 0 ] || { echo "entries left after our deletion" >&2; exit 1; }
done
median() { sort -n "$1" | awk 'NF { v[n++] = $1 } END { print v[int(n / 2)] }'; }
ours=$(median "$work/ours")
theirs=$(median "$work/theirs")
echo "delete (all old), median of $rounds: ours $ours ms, find -delete $theirs ms, ratio $(ratio "$ours" "$theirs")"
echo "  ours:   $(tr '\n' ' ' <"$work/ours")"
echo "  theirs: $(grep . "$work/theirs" | tr '\n' ' ')"

"$bench" trash
