#!/usr/bin/env bash
# Times `kestrivo DELGIFCMT` on a GIF of about 50 MB with many comment
# blocks, beside `cp` of the same file followed by `sync` of the copy (the
# floor for writing a file durably), and `gifsicle --no-comments`. The copy
# is made twice: to a new file, and over an older copy, which like the edit
# must first free the blocks of the file it replaces. Prints the median of
# each and its ratio to both copies.
#
#   bench/kestrivo/gif_comments.sh [runs]      (default 7)
#
# KESTRIVO names the program (default: build/bin/kestrivo of this tree).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
kestrivo=${KESTRIVO:-$root/build/bin/kestrivo}
runs=${1:-7}
frames=15             # about 3.4 MB of image data each
comments_per_frame=50

for tool in "$kestrivo" convert gifsicle od awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrivo-bench-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# One frame of noise: its LZW data hardly compresses, so the GIF is large.
convert -size 1600x1600 xc: +noise Random -colors 256 frame.gif
size=$(stat -c %s frame.gif)
packed=$(od -An -tu1 -j10 -N1 frame.gif | tr -d ' ')
head_size=13
if (( packed & 128 )); then
  head_size=$(( 13 + 3 * (2 << (packed & 7)) ))
fi
[ "$(od -An -tx1 -j$((size - 1)) -N1 frame.gif | tr -d ' ')" = 3b ] || { echo "frame.gif: no trailer" >&2; exit 1; }

# A comment extension of 200 bytes in one sub-block.
printf '\x21\xfe\xc8' > comment.bin
printf 'Comment of the uploader, %175s' 'to be removed' >> comment.bin
printf '\x00' >> comment.bin
: > comments.bin
for (( i = 0; i < comments_per_frame; i++ )); do cat comment.bin >> comments.bin; done
tail -c +$(( head_size + 1 )) frame.gif | head -c $(( size - head_size - 1 )) > image.bin

{
  head -c "$head_size" frame.gif
  for (( i = 0; i < frames; i++ )); do cat comments.bin image.bin; done
  printf '\x3b'
} > master.gif
rm -f frame.gif image.bin comments.bin comment.bin

# Seconds (with fractions) that a command takes.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

cp_sync() { cp master.gif copy.gif && sync copy.gif; }
kestrivo_del() { "$kestrivo" DELGIFCMT edit.gif -; }
gifsicle_del() { gifsicle --no-comments master.gif -o out.gif; }
gifsicle_del_sync() { gifsicle --no-comments master.gif -o out.gif && sync out.gif; }

declare -a t_new t_over t_k t_g t_gs
for (( r = 0; r < runs; r++ )); do
  rm -f copy.gif out.gif
  t_new+=("$(seconds cp_sync)")
  t_over+=("$(seconds cp_sync)")
  cp master.gif edit.gif && sync edit.gif   # a fresh GIF with comments, not timed
  t_k+=("$(seconds kestrivo_del)")
  t_g+=("$(seconds gifsicle_del)")
  rm -f out.gif
  t_gs+=("$(seconds gifsicle_del_sync)")
done

# The edit must have worked: all comments gone, nothing else.
expected=$(( $(stat -c %s master.gif) - frames * comments_per_frame * 204 ))
[ "$(stat -c %s edit.gif)" -eq "$expected" ] || { echo "kestrivo gave a wrong size" >&2; exit 1; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

m_new=$(median "${t_new[@]}")
m_over=$(median "${t_over[@]}")
printf 'GIF of %d bytes, %d comment blocks, %d runs\n' "$(stat -c %s master.gif)" \
  $(( frames * comments_per_frame )) "$runs"
printf '%-32s %9s %12s %12s\n' "command" "median s" "/ cp new" "/ cp over"
row() {
  awk -v n="$1" -v t="$2" -v a="$m_new" -v b="$m_over" \
    'BEGIN { printf "%-32s %9.3f %12.2f %12.2f\n", n, t, t / a, t / b }'
}
row "cp to a new file + sync" "$m_new"
row "cp over a copy + sync" "$m_over"
row "kestrivo DELGIFCMT" "$(median "${t_k[@]}")"
row "gifsicle --no-comments" "$(median "${t_g[@]}")"
row "gifsicle --no-comments + sync" "$(median "${t_gs[@]}")"
