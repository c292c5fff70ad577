#!/usr/bin/env bash
# Per-upload benchmark: tavrod over N uploads (default 300) in Move mode,
# whose unpacker and scanner are programs that do nothing, against two
# anchors that start the same children:
#   (a) spawn_loop.c: a C loop that starts the same 2 x N children with
#       posix_spawn and waits for each, nothing else;
#   (b) minimal_upload.cpp: a program that does only the per-upload work
#       that processing an upload needs, and nothing of Tavrod's own: make
#       the work directory, read the first and last bytes of the upload,
#       run the two children on one pseudo-terminal (own session, output
#       read until the terminal is closed), move the upload, append the
#       entry to the destination list, write the log and status lines,
#       remove the work directory; at the end replace the upload list. It
#       starts its children as tavrod does (on its memory until they exec,
#       only its own handlers reset), not with posix_spawn, whose child
#       asks for every signal's disposition on each start.
# (b) writes the same bytes as tavrod (checked below: destination list, log
# lines, commands; a status line for each upload) with the same durability: `strace -f -c` of tavrod
# shows one fsync for the whole run (the new upload list, before its
# rename) and none per upload, and (b) does exactly that; both counts are
# printed. Each round times the three one right after the other, in turns
# first; the ratios are taken round by round and printed as min / median /
# max. Last, the program starts of one real ZIP upload through the real
# adapters and clamscan are counted (strace -f -e trace=execve).
#
#   bench/pipeline/run.sh [N] [ROUNDS]    (TAVROD_BENCH_BUILD names the build directory)
#
# TAVROD_BENCH_WORK_ON=DIR puts the work directory on DIR (drive D:) instead
# of beside the areas: the removal of the work directory after every upload
# costs what DIR's file system makes it cost (/dev/shm shows the rest).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
n=${1:-300}
rounds=${2:-7}
build=${TAVROD_BENCH_BUILD:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/bench/timing.sh"
source "$root/bench/setup.sh"
timing_output=$work/last.out

need_tools strace cc g++ zip clamscan md5sum
build_targets "$build" tavrod tavrod_adapters
cc -std=c11 -O2 "$root/bench/pipeline/spawn_loop.c" -o "$work/spawn_loop"
g++ -std=c++17 -O2 "$root/bench/pipeline/minimal_upload.cpp" -o "$work/minimal_upload" -lutil

# Programs that do nothing: one for unpacking, one for scanning.
cp /bin/true "$work/unpack"
cp /bin/true "$work/scan"
bbs=$work/bbs
mkdir -p "$bbs"
work_drive=C
work_dir=$bbs/WORK
if [ -n "${TAVROD_BENCH_WORK_ON:-}" ]; then
  work_drive=D
  work_dir=$TAVROD_BENCH_WORK_ON/WORK
fi
drives="C=$bbs${TAVROD_BENCH_WORK_ON:+;D=$TAVROD_BENCH_WORK_ON}"
cat > "$work/TAVROD.CFG" <<CFG
UPLOADAREA C:\\UPLOAD\\FILES.BBS
MOVEAREA C:\\FILES\\FILES.BBS
WORKPATH $work_drive:\\WORK
PROCESSMODE Move
LOGFILE C:\\TAVROD.LOG
ZIP_UNPACK_UTIL $work/unpack
SCAN_UTIL $work/scan
CFG
printf '%s -d -o %s %s\n%s %s /SUB /NOMEM /NOBREAK /NOEXPIRE /NOPAUSE\n' \
  "$work/unpack" "$bbs/UPLOAD/U0000001.ZIP" "$work_dir/" "$work/scan" "$work_dir/" > "$work/commands"

# A fresh upload area of N uploads, an empty destination area, no log.
prepare() {
  rm -rf "$bbs/UPLOAD" "$bbs/FILES" "$work_dir" "$bbs/TAVROD.LOG"
  mkdir -p "$bbs/UPLOAD" "$bbs/FILES"
  local i name
  for (( i = 1; i <= n; i++ )); do
    printf -v name 'U%07d.ZIP' "$i"
    printf '%s 1 01-01-95 %s Upload number %d\r\n' "$name" "$name" "$i"
    printf 'PK\003\004 a zip header\n' > "$bbs/UPLOAD/$name"
  done > "$bbs/UPLOAD/FILES.BBS"
}

tavrod_args=("$build/bin/tavrod" "$work/TAVROD.CFG")
minimal_args=("$work/minimal_upload" "$bbs/UPLOAD" 'c:\UPLOAD\' "$bbs/FILES" 'C:\FILES\' "$work_dir"
  "$bbs/TAVROD.LOG" "$work/unpack" "$work/scan")
run_tavrod() { (cd "$bbs" && TAVROD_DRIVES="$drives" exec "${tavrod_args[@]}"); }
run_minimal() { (cd "$bbs" && exec "${minimal_args[@]}"); }
run_spawn() { "$work/spawn_loop" "$work/commands" "$n"; }

moved_all() {
  [ "$(grep -c . "$bbs/FILES/FILES.BBS" 2>/dev/null)" = "$n" ] ||
    { echo "$1 did not move every upload" >&2; cat "$work/last.out" >&2; exit 1; }
}

# What the two write, minus start-up and shut-down lines, must be the same:
# the destination list, the log lines, the commands run; of the status line
# of each upload only that there is one (its words are the screen's).
outputs() {
  cat "$bbs/FILES/FILES.BBS"
  grep -a '^% ' "$bbs/TAVROD.LOG"
  grep -a -E '^CmdLine: ' "$work/last.out"
  grep -a -c -E '^U[0-9]{7}\.ZIP \[ZIP\] +\[OK\]' "$work/last.out"
}

# The same durability: the flushes to disk of each, and the system calls of
# the process itself (its children's not counted), per upload.
syscall_count() {
  local c
  c=$(awk -v name="$2" '$NF == name { print $4 }' "$1" | tail -1)
  echo "${c:-0}"
}
for who in tavrod minimal; do
  if [ "$who" = tavrod ]; then args=("${tavrod_args[@]}"); else args=("${minimal_args[@]}"); fi
  prepare
  (cd "$bbs" && TAVROD_DRIVES="$drives" strace -f -c -o "$work/$who.strace" "${args[@]}" >/dev/null 2>&1)
  prepare
  (cd "$bbs" && TAVROD_DRIVES="$drives" strace -c -o "$work/$who.own" "${args[@]}" >/dev/null 2>&1)
  printf '%-8s fsync %s, fdatasync %s, sync_file_range %s in the run; %s system calls an upload besides the children'"'"'s\n' \
    "$who" "$(syscall_count "$work/$who.strace" fsync)" "$(syscall_count "$work/$who.strace" fdatasync)" \
    "$(syscall_count "$work/$who.strace" sync_file_range)" \
    "$(awk -v n="$n" '$NF == "total" { printf "%.0f", $4 / n }' "$work/$who.own")"
done

ratios_min=()
ratios_spawn=()
for (( r = 0; r < rounds; r++ )); do
  for (( k = 0; k < 3; k++ )); do
    case $(( (r + k) % 3 )) in
      0) prepare; t_tavrod=$(millis run_tavrod); moved_all tavrod
         (( r == 0 )) && outputs > "$work/tavrod.bytes" ;;
      1) prepare; t_min=$(millis run_minimal); moved_all minimal_upload
         (( r == 0 )) && outputs > "$work/minimal.bytes" ;;
      2) t_spawn=$(millis run_spawn) ;;
    esac
  done
  ratios_min+=("$(ratio "$t_tavrod" "$t_min")")
  ratios_spawn+=("$(ratio "$t_tavrod" "$t_spawn")")
  printf 'round %d: tavrod %.0f ms, minimal %.0f ms, posix_spawn loop %.0f ms\n' "$r" "$t_tavrod" "$t_min" "$t_spawn"
done
cmp -s "$work/tavrod.bytes" "$work/minimal.bytes" ||
  { echo "minimal_upload did not write what tavrod wrote:" >&2; diff "$work/tavrod.bytes" "$work/minimal.bytes" >&2; exit 1; }

echo "per upload, $n uploads, do-nothing tools, $rounds rounds:"
echo "tavrod / minimal program:      $(spread "${ratios_min[@]}")   (goal: median at most 1.10)"
echo "tavrod / posix_spawn loop:     $(spread "${ratios_spawn[@]}")"

# One real ZIP upload through the real adapters and clamscan, with a
# signature database of one entry (no download).
real=$work/real
mkdir -p "$real/UPLOAD" "$real/FILES" "$real/src"
echo "a file to be unpacked and scanned" > "$real/src/README.TXT"
(cd "$real/src" && zip -q "$real/UPLOAD/REAL.ZIP" README.TXT)
printf 'REAL.ZIP 1 01-01-95 a real upload\r\n' > "$real/UPLOAD/FILES.BBS"
sample='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
printf '%s' "$sample" > "$work/eicar.com"
printf '%s:%d:Eicar-Test-Signature\n' "$(md5sum < "$work/eicar.com" | cut -c1-32)" "${#sample}" > "$work/eicar.hdb"
rm -f "$work/eicar.com"
cat > "$work/REAL.CFG" <<CFG
UPLOADAREA C:\\UPLOAD\\FILES.BBS
MOVEAREA C:\\FILES\\FILES.BBS
WORKPATH C:\\WORK
PROCESSMODE Move
CFG
(cd "$real" && TAVROD_DRIVES="C=$real" TAVROD_LIBEXEC="$build/libexec/tavrod" TAVROD_CLAMAV_DB="$work/eicar.hdb" \
  strace -f -qq -e trace=execve -e status=successful -o "$work/exec.trace" \
  "$build/bin/tavrod" "$work/REAL.CFG" > "$work/real.out" 2>&1) || true
[ -f "$real/FILES/REAL.ZIP" ] || { echo "the real ZIP upload was not accepted:" >&2; cat "$work/real.out" >&2; exit 1; }
starts=$(( $(grep -c 'execve(' "$work/exec.trace") - 1 ))
echo "program starts for one ZIP upload with the real adapters: $starts" \
  "($(grep 'execve(' "$work/exec.trace" | tail -n +2 | sed 's/.*execve("\([^"]*\)".*/\1/; s|.*/||' | paste -sd ' '))"
