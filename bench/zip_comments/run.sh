#!/usr/bin/env bash
# ZIP comments: tavrod stamping the comment of one large ZIP upload (its
# COMMENTFILE stage, with an unpacker and a scanner that do nothing), whole
# runs of the built program, against `zip -z` giving the same archive the
# same comment. tavrod rewrites only the end record; zip copies the
# archive. Each run is a pair on fresh copies, in turns first; the ratios
# are printed as min / median / max.
#
#   bench/zip_comments/run.sh [runs]      (TAVROD_BENCH_BUILD names the build directory)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-9}
build=${TAVROD_BENCH_BUILD:-$root/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/bench/timing.sh"
source "$root/bench/setup.sh"
timing_output=$work/last.out

need_tools zip unzip
build_targets "$build" tavrod

# 4,000 files of 32 KiB that do not compress: an archive of about 131 MB.
mkdir -p "$work/src"
head -c $(( 4000 * 32768 )) /dev/urandom | split -b 32768 -a 4 - "$work/src/F"
(cd "$work/src" && zip -q -0 "$work/master.zip" F*)
rm -rf "$work/src"
printf 'Uploaded to the board on a good day.\r\nThanks for the upload!\r\n' > "$work/comment.txt"
cp /bin/true "$work/unpack"
cp /bin/true "$work/scan"
bbs=$work/bbs
cat > "$work/TAVROD.CFG" <<CFG
UPLOADAREA C:\\UPLOAD\\FILES.BBS
MOVEAREA C:\\FILES\\FILES.BBS
WORKPATH C:\\WORK
PROCESSMODE Move
COMMENTFILE $work/comment.txt
ZIP_UNPACK_UTIL $work/unpack
SCAN_UTIL $work/scan
CFG

prepare() {
  rm -rf "$bbs" "$work/copy.zip"
  mkdir -p "$bbs/UPLOAD" "$bbs/FILES"
  cp "$work/master.zip" "$bbs/UPLOAD/BIG.ZIP"
  cp "$work/master.zip" "$work/copy.zip"
  printf 'BIG.ZIP 1 01-01-95 a large upload\r\n' > "$bbs/UPLOAD/FILES.BBS"
  sync "$bbs/UPLOAD/BIG.ZIP" "$work/copy.zip"
}
run_tavrod() { (cd "$bbs" && TAVROD_DRIVES="C=$bbs" exec "$build/bin/tavrod" "$work/TAVROD.CFG"); }
run_zip() { zip -q -z "$work/copy.zip" < "$work/comment.txt"; }

ratios=()
for (( r = 0; r < runs; r++ )); do
  prepare
  if (( r % 2 )); then
    a=$(millis run_tavrod); b=$(millis run_zip)
  else
    b=$(millis run_zip); a=$(millis run_tavrod)
  fi
  # Both must have given the archive the comment.
  for zipfile in "$bbs/FILES/BIG.ZIP" "$work/copy.zip"; do
    unzip -z "$zipfile" | grep -q 'Thanks for the upload' ||
      { echo "no comment in $zipfile" >&2; cat "$work/last.out" >&2; exit 1; }
  done
  ratios+=("$(ratio "$a" "$b")")
  printf 'run %d: tavrod %.1f ms, zip -z %.1f ms\n' "$r" "$a" "$b"
done
echo "ZIP comment of a $(( $(stat -c %s "$work/master.zip") / 1000000 )) MB upload, tavrod / zip -z: $(spread "${ratios[@]}")"
