#!/usr/bin/env bash
# Upload processing benchmark: tavrod over N uploads (default 1,000) whose
# unpacker and scanner are programs that do nothing, against the bare cost
# of starting the same programs N times each from a small driver. The
# difference is the processor's own work per upload: reading and writing the
# lists, detecting the kind, the work directory, the pseudo-terminal of each
# child, moving the upload and its entry. Goal: under 25% over the bare cost.
#
#   bench/pipeline/run.sh [N]      (TAVROD_BENCH_BUILD names the build directory)
#
# TAVROD_BENCH_WORK_ON=DIR puts the work directory on DIR (drive D:) instead
# of beside the areas: the removal of the work directory after every upload
# costs what DIR's file system makes it cost (/dev/shm shows the rest).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
n=${1:-1000}
build=${TAVROD_BENCH_BUILD:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVROD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target tavrod >/dev/null
g++ -std=c++17 -O2 "$root/bench/pipeline/spawn_driver.cpp" -o "$work/spawn_driver"

# Programs that do nothing: one for unpacking, one for scanning.
cp /bin/true "$work/unpack"
cp /bin/true "$work/scan"
bbs=$work/bbs
mkdir -p "$bbs/UPLOAD" "$bbs/FILES"
printf 'PK\003\004 a zip header\n' > "$work/upload"
work_drive=C
[ -n "${TAVROD_BENCH_WORK_ON:-}" ] && work_drive=D
cat > "$work/TAVROD.CFG" <<CFG
UPLOADAREA C:\\UPLOAD\\FILES.BBS
MOVEAREA C:\\FILES\\FILES.BBS
WORKPATH $work_drive:\\WORK
PROCESSMODE Move
ZIP_UNPACK_UTIL $work/unpack
SCAN_UTIL $work/scan
CFG
printf '%s -d -o %s %s\n%s %s /SUB /NOMEM /NOBREAK /NOEXPIRE /NOPAUSE\n' \
  "$work/unpack" "$bbs/UPLOAD/U0000001.ZIP" "$bbs/WORK/" "$work/scan" "$bbs/WORK/" \
  > "$work/commands"

prepare() {
  rm -rf "$bbs/UPLOAD" "$bbs/FILES" "$bbs/WORK"
  mkdir -p "$bbs/UPLOAD" "$bbs/FILES"
  awk -v n="$n" -v up="$bbs/UPLOAD" -v src="$work/upload" 'BEGIN {
    for (i = 1; i <= n; i++) {
      name = sprintf("U%07d.ZIP", i)
      printf "%s 1 01-01-95 %s Upload number %d\r\n", name, name, i > (up "/FILES.BBS")
      system("")
    }
  }'
  for i in $(seq -f %07g 1 "$n"); do cp "$work/upload" "$bbs/UPLOAD/U$i.ZIP"; done
}

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > "$work/last.out" 2>&1
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }'
}

drives="C=$bbs${TAVROD_BENCH_WORK_ON:+;D=$TAVROD_BENCH_WORK_ON}"
run_tavrod() { (cd "$bbs" && TAVROD_DRIVES="$drives" "$build/bin/tavrod" "$work/TAVROD.CFG"); }

# Seven pairs, one right after the other, so that a drift of the machine's
# speed touches both sides of a pair alike; the median pair ratio is quoted.
ours=()
bare=()
ratios=()
for _ in 1 2 3 4 5 6 7; do
  prepare
  o=$(seconds run_tavrod)
  [ "$(grep -c . "$bbs/FILES/FILES.BBS")" -eq "$n" ] || { echo "tavrod did not move every upload" >&2; cat "$work/last.out" >&2; exit 1; }
  b=$(seconds "$work/spawn_driver" "$work/commands" "$n")
  ours+=("$o")
  bare+=("$b")
  ratios+=("$(awk -v o="$o" -v b="$b" 'BEGIN { printf "%.4f", o / b }')")
done

median() { printf '%s\n' "$@" | sort -n | sed -n 4p; }
awk -v n="$n" -v o="$(median "${ours[@]}")" -v b="$(median "${bare[@]}")" -v r="$(median "${ratios[@]}")" 'BEGIN {
  printf "upload processing, %d uploads, do-nothing programs: tavrod %.3f s; bare starts %.3f s; overhead %.0f%% (goal < 25%%)\n",
    n, o, b, (r - 1) * 100 }'
