#!/usr/bin/env bash
# Times kestrivo's GIF comment edits against the floor for rewriting a file
# durably in place: `cp` of it to a new file, `sync` of the copy and `mv` of
# the copy over an older one (the edit, too, writes a copy beside the GIF,
# flushes it to disk and renames it over the GIF, whose blocks are freed).
# Two shapes of GIF:
#   many  4,000 small frames, each followed by a 300-byte comment (~39 MB)
#   few   15 large frames, each after 50 comments of 200 bytes (~52 MB)
# Each run is a pair, edit and copy one right after the other (in turns
# first), on a fresh copy of the GIF that still has its comments; the
# ratio is taken pair by pair and printed as min / median / max, beside
# gifsicle --no-comments for comparison.
#
#   bench/kestrivo/gif_comments.sh [runs]      (default 9)
#
# KESTRIVO names the program; without it, kestrivo is built in the
# directory that TAVROD_BENCH_BUILD names (default build-bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-9}
source "$root/bench/setup.sh"
if [ -z "${KESTRIVO:-}" ]; then
  build=${TAVROD_BENCH_BUILD:-$root/build-bench}
  build_targets "$build" kestrivo
  KESTRIVO=$build/bin/kestrivo
fi
kestrivo=$KESTRIVO

need_tools "$kestrivo" convert gifsicle od awk

source "$root/bench/timing.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrivo-bench-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# The bytes of a GIF made by convert between its header (with the global
# colour table) and its trailer, into $2; its header into $3.
split_gif() {
  local size packed head
  size=$(stat -c %s "$1")
  packed=$(od -An -tu1 -j10 -N1 "$1" | tr -d ' ')
  head=13
  if (( packed & 128 )); then
    head=$(( 13 + 3 * (2 << (packed & 7)) ))
  fi
  [ "$(od -An -tx1 -j$((size - 1)) -N1 "$1" | tr -d ' ')" = 3b ] || { echo "$1: no trailer" >&2; exit 1; }
  head -c "$head" "$1" > "$3"
  tail -c +$(( head + 1 )) "$1" | head -c $(( size - head - 1 )) > "$2"
}

# A comment extension with `text` in sub-blocks of at most 255 bytes.
comment_block() {
  local text=$1 n
  printf '\x21\xfe'
  while [ -n "$text" ]; do
    n=${#text}
    (( n > 255 )) && n=255
    printf "\\x$(printf %02x "$n")%s" "${text:0:n}"
    text=${text:n}
  done
  printf '\x00'
}

# `count` copies of a file, by doubling.
repeat() {
  local file=$1 count=$2 out=$3
  : > "$out"
  cp "$file" piece
  while (( count > 0 )); do
    (( count & 1 )) && cat piece >> "$out"
    cat piece piece > piece2 && mv piece2 piece
    count=$(( count >> 1 ))
  done
  rm -f piece
}

# Frames of noise: their LZW data hardly compresses.
convert -size 84x84 xc: +noise Random -colors 256 small.gif
split_gif small.gif small.bin small.head
comment_block "$(printf 'Uploaded to the board by a user who likes comments; %248s' 'to be removed')" > c300.bin
cat small.bin c300.bin > unit.bin
repeat unit.bin 4000 body.bin
{ cat small.head body.bin; printf '\x3b'; } > many.gif
repeat small.bin 4000 body.bin
{ cat small.head body.bin; printf '\x3b'; } > many.expected

convert -size 1600x1600 xc: +noise Random -colors 256 large.gif
split_gif large.gif large.bin large.head
comment_block "$(printf 'Comment of the uploader, %175s' 'to be removed')" > c200.bin
repeat c200.bin 50 comments.bin
cat comments.bin large.bin > unit.bin
repeat unit.bin 15 body.bin
{ cat large.head body.bin; printf '\x3b'; } > few.gif
repeat large.bin 15 body.bin
{ cat large.head body.bin; printf '\x3b'; } > few.expected
rm -f small.* large.* unit.bin body.bin comments.bin c200.bin
printf 'Stamped by the board: welcome, and thanks for the upload.%243s\n' '' > stamp.txt

copy_floor() { cp "$gif" copy.gif && sync copy.gif && mv copy.gif dest.gif; }
fresh_edit_copy() { cp "$gif" edit.gif && sync edit.gif; }
del() { "$kestrivo" DELGIFCMT edit.gif -; }
add() { "$kestrivo" ADDGIFCMT edit.gif stamp.txt; }
gifsicle_del() { gifsicle --no-comments "$gif" -o out.gif && sync out.gif; }

# Pairs of (command, copy floor); prints the ratios, one a line.
pairs() {
  local r a b
  for (( r = 0; r < runs; r++ )); do
    fresh_edit_copy
    rm -f out.gif
    if (( r % 2 )); then
      a=$(millis "$@"); b=$(millis copy_floor)
    else
      b=$(millis copy_floor); a=$(millis "$@")
    fi
    ratio "$a" "$b"
  done
}

echo "edit / cp + sync + mv of the same GIF, $runs pairs each:"
for shape in many few; do
  gif=$shape.gif
  : > dest.gif
  copy_floor
  fresh_edit_copy
  del >/dev/null
  # The removal must have worked: no comment is left, nothing else changed.
  cmp -s edit.gif "$shape.expected" || { echo "kestrivo DELGIFCMT did not remove the comments of $gif" >&2; exit 1; }
  label="$shape frames ($(( $(stat -c %s "$gif") / 1000000 )) MB)"
  echo "kestrivo DELGIFCMT, $label: $(pairs del | spread)"
  echo "kestrivo ADDGIFCMT, $label: $(pairs add | spread)"
  echo "gifsicle --no-comments + sync, $label: $(pairs gifsicle_del | spread)"
done
