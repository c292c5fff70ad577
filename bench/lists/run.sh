#!/usr/bin/env bash
# File list benchmark: whole runs of the built tavrod over a list of N
# entries (default 1,000,000, about 165 MB: size, date, uploader, text and
# two description lines each, one in 20 a name seen shortly before), in a
# temporary tree of its own (TAVROD_DRIVES):
#
# - the list pass, PROCESSMODE INVISIBLE with nothing marked (the list comes
#   back as it was), against `cat list > out` on tmpfs, and in a directory
#   on the disk against `cat` + `sync` of the copy (tavrod flushes the new
#   list to the disk before it takes the old one's place);
# - SORT + KILL_DUPES (the pass, then the sort) against `LC_ALL=C sort` of
#   the list's entry lines, and against a GNU sort doing the same work: the
#   key the name, stable, unique without regard to case;
# - the memory of that run (/usr/bin/time -v, maximum resident set size),
#   less that of the pass alone and the sort's window, an entry.
#
# The runs are pairs, in turns, all on the same processors; the ratios are
# printed as min / median / max.
#
#   bench/lists/run.sh [N [pairs]]
#
# TAVROD_BENCH_BUILD names the build directory (default build-bench/),
# TAVROD_BENCH_DISK a directory on the disk to work in (default /var/tmp),
# TAVROD_BENCH_CPUS the processors (default 0,1: a BBS machine has two).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
n=${1:-1000000}
pairs=${2:-7}
build=${TAVROD_BENCH_BUILD:-$root/build-bench}
cpus=${TAVROD_BENCH_CPUS:-0,1}
window_mib=32
source "$root/bench/timing.sh"
source "$root/bench/setup.sh"
source "$root/bench/lists/tree.sh"

need_tools taskset /usr/bin/time sort g++
# Every command from here on runs on the same processors.
taskset -cp "$cpus" $$ >/dev/null
build_targets "$build" tavrod
tavrod=$build/bin/tavrod

shm=$(mktemp -d /dev/shm/tavrod-lists.XXXXXX)
disk=$(mktemp -d "${TAVROD_BENCH_DISK:-/var/tmp}/tavrod-lists.XXXXXX")
trap 'rm -rf "$shm" "$disk"' EXIT
g++ -std=c++17 -O2 -o "$shm/make_list" "$root/bench/lists/make_list.cpp"
"$shm/make_list" bench "$n" > "$shm/list.bbs"
grep -av '^!' "$shm/list.bbs" > "$shm/entries.txt"
cp "$shm/list.bbs" "$disk/list.bbs"
sync "$disk/list.bbs"

# Trees with the list as their upload list.
list_tree "$shm/pass" "$shm/list.bbs"
list_tree "$disk/pass" "$disk/list.bbs"
list_tree "$shm/sort" "$shm/list.bbs" SORT KILL_DUPES
cp "$shm/list.bbs" "$shm/sort/master.bbs"

# The command line of a run of tavrod in tree DIR.
tavrod_in() { echo env -C "$1/c" "TAVROD_DRIVES=C=$1/c" "$tavrod" "$1/TAVROD.CFG"; }
# The sort's run begins with the list as it was: a link, not a copy.
fresh_list() { ln -f "$shm/sort/master.bbs" "$shm/sort/c/UPLOAD/FILES.BBS"; }

pass_shm=() pass_disk=() sort_plain=() sort_same=() memory=()
for (( r = 0; r < pairs; r++ )); do
  a=$(millis $(tavrod_in "$shm/pass"))
  b=$(millis sh -c 'cat "$1" > "$2"' sh "$shm/list.bbs" "$shm/cat.out")
  pass_shm+=("$(ratio "$a" "$b")")
  a=$(millis $(tavrod_in "$disk/pass"))
  b=$(millis sh -c 'cat "$1" > "$2" && sync "$2"' sh "$disk/list.bbs" "$disk/cat.out")
  pass_disk+=("$(ratio "$a" "$b")")
  fresh_list
  a=$(millis $(tavrod_in "$shm/sort"))
  b=$(millis env LC_ALL=C sort "$shm/entries.txt" -o "$shm/sort.out")
  sort_plain+=("$(ratio "$a" "$b")")
  b=$(millis env LC_ALL=C sort -s -u -f -t ' ' -k4,4 "$shm/entries.txt" -o "$shm/sort.out")
  sort_same+=("$(ratio "$a" "$b")")
done
cmp -s "$shm/list.bbs" "$shm/pass/c/UPLOAD/FILES.BBS" || echo "note: the list pass changed the list"

# Maximum resident set size in KiB of a command.
max_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { print $2 + 0 }'
}
size=$(stat -c %s "$shm/list.bbs")
for (( r = 0; r < 3; r++ )); do
  base=$(max_rss $(tavrod_in "$shm/pass"))
  fresh_list
  whole=$(max_rss $(tavrod_in "$shm/sort"))
  # The window holds at most the list.
  memory+=("$(awk -v w="$whole" -v b="$base" -v win="$window_mib" -v n="$n" -v s="$size" \
    'BEGIN { win *= 1048576; if (s < win) win = s; printf "%.1f", ((w - b) * 1024 - win) / n }')")
done

entries_size=$(stat -c %s "$shm/entries.txt")
printf 'list: %d entries, %.1f MB (entry lines %.1f MB), on processors %s\n' \
  "$n" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" \
  "$(awk -v s="$entries_size" 'BEGIN { print s / 1e6 }')" "$cpus"
echo "list pass on tmpfs, tavrod / cat: $(spread "${pass_shm[@]}")"
echo "list pass on disk, tavrod / cat + sync: $(spread "${pass_disk[@]}")"
echo "SORT + KILL_DUPES, tavrod / LC_ALL=C sort of the entry lines: $(spread "${sort_plain[@]}")"
echo "SORT + KILL_DUPES, tavrod / GNU sort on the name, stable, unique: $(spread "${sort_same[@]}")"
echo "sort memory, bytes an entry over the ${window_mib} MiB window: $(spread "${memory[@]}")"
