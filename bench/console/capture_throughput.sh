#!/usr/bin/env bash
# A chatty child through the launcher, with the status screen drawn on a
# pseudo-terminal, against the bare cost of a pty drained by a reader: the
# same child under script(1). Both print 10 MB of text; each is timed five
# times, alternating, and the medians are compared. Goal: ratio <= 1.5.
#
#   bench/console/capture_throughput.sh [BUILD_DIR]
set -euo pipefail

build=${1:-${TAVROD_BUILD:-build}}
driver=$build/bin/console_driver
[ -x "$driver" ] || { echo "no $driver: build with the tests first" >&2; exit 1; }
driver=$(cd "$(dirname "$driver")" && pwd)/$(basename "$driver")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 10 MB of text: 129870 lines of 76 characters (57 bytes each, in base64).
head -c $((57 * 129870)) /dev/urandom | base64 -w 76 > "$work/text"

export TERM=xterm-256color
size='stty rows 25 cols 80'
ours="$size; exec $driver run 'cat $work/text'"
peer="$size; exec cat $work/text"

# Wall time of one run, in milliseconds.
millis() {
  local start end
  start=$(date +%s%N)
  script -q -c "$1" /dev/null > /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n | sed -n 3p; }

ours_times=()
peer_times=()
for _ in 1 2 3 4 5; do
  ours_times+=("$(millis "$ours")")
  peer_times+=("$(millis "$peer")")
done
o=$(printf '%s\n' "${ours_times[@]}" | median)
p=$(printf '%s\n' "${peer_times[@]}" | median)
awk -v o="$o" -v p="$p" 'BEGIN {
  printf "console capture, 10 MB through the launcher: %.3f s; script(1): %.3f s; ratio %.2f (goal <= 1.5)\n",
    o / 1000, p / 1000, o / p }'
