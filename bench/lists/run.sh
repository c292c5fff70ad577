#!/usr/bin/env bash
# File list benchmark. Writes a list of N entries (default 1,000,000), each
# with description lines and one in 20 a duplicate name, then times on the
# same file in the same run: a read-and-write pass of the list code against
# cat, and the sort with duplicate removal (mode 2) against GNU sort. Each
# figure is the best of three runs; the ratios are printed last.
#
#   bench/lists/run.sh [N]      (TAVROD_BENCH_BUILD names the build directory)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
n=${1:-1000000}
build=${TAVROD_BENCH_BUILD:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVROD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target tavrod_lists >/dev/null
g++ -std=c++17 -O2 -I"$root" "$root/bench/lists/list_pass.cpp" -o "$work/list_pass" \
  "$build/tavrod/lists/libtavrod_lists.a" "$build/tavrod/console/libtavrod_console.a" \
  "$build/tavrod/run/libtavrod_files.a" "$build/tavrod/config/libtavrod_config.a" \
  "$build/tavrod/dos/libtavrod_dos.a" -lutil

list=$work/FILES.BBS
awk -v n="$n" 'BEGIN {
  x = 1
  for (i = 0; i < n; i++) {
    x = (x * 48271) % 2147483647
    name = sprintf("%08X.ZIP", x)
    if (i % 20 == 19) { name = keep[(i - 7) % 64] }
    keep[i % 64] = name
    printf "%s %d 0%d-1%d-9%d %s %cUPLOADER %d%c Uploaded file number %d\r\n", \
      name, x % 999983, i % 10, i % 10, i % 10, name, 39, i % 97, 39, i
    printf "!>Imported from FILE_ID.DIZ, line %d\r\n", i
    printf "! A second line written by the sysop\r\n"
  }
}' > "$list"

# Best wall-clock seconds of three runs of a command.
best() {
  local best_time=""
  for _ in 1 2 3; do
    local t
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1 )
    if [[ -z $best_time ]] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$t
    fi
  done
  echo "$best_time"
}

copy_cat=$(best sh -c 'cat "$1" > "$2"' sh "$list" "$work/cat.out")
copy_ours=$(best "$work/list_pass" copy "$list" "$work/copy.out")
sort_gnu=$(best env LC_ALL=C sort "$list" -o "$work/gnu.out")
sort_ours=$(best "$work/list_pass" sort "$list" "$work/sort.out" 2)

cmp -s "$list" "$work/copy.out" || echo "note: the read-and-write pass changed the list"
size=$(stat -c %s "$list")
awk -v n="$n" -v size="$size" -v cc="$copy_cat" -v co="$copy_ours" -v sg="$sort_gnu" \
    -v so="$sort_ours" 'BEGIN {
  printf "list: %d entries, %.1f MB\n", n, size / 1e6
  printf "%-34s %8s %8s\n", "", "seconds", "ratio"
  printf "%-34s %8.2f %8s\n", "cat", cc, "1.00"
  printf "%-34s %8.2f %8.2f\n", "list read-and-write pass", co, co / cc
  printf "%-34s %8.2f %8s\n", "GNU sort (LC_ALL=C)", sg, "1.00"
  printf "%-34s %8.2f %8.2f\n", "sort_file_list mode 2", so, so / sg
}'
