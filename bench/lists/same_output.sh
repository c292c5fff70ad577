#!/usr/bin/env bash
# Compares the lists that two builds of tavrod write, byte for byte: the
# list pass in Invisible mode (the marked entries among them processed as
# missing uploads) and the sort in each mode, on the lists given (files or
# directories of them) and on random lists of every line shape that
# make_list writes. Prints one line per difference and a count; exit 1
# when any list differs.
#
#   bench/lists/same_output.sh OLD_TAVROD NEW_TAVROD [LIST|DIR ...]
#
# OLD_TAVROD is typically a build of an earlier commit in a worktree of its
# own (git worktree add /tmp/tavrod-old COMMIT); the runs take place in a
# temporary tree of their own (TAVROD_DRIVES).
set -euo pipefail

old=$(realpath "${1:?usage: same_output.sh OLD_TAVROD NEW_TAVROD [LIST|DIR ...]}")
new=$(realpath "${2:?usage: same_output.sh OLD_TAVROD NEW_TAVROD [LIST|DIR ...]}")
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/lists/tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++17 -O2 -o "$work/make_list" "$root/bench/lists/make_list.cpp"
mkdir -p "$work/lists"
for seed in $(seq 1 24); do
  "$work/make_list" mixed $((seed * 150)) "$seed" > "$work/lists/mixed-$seed.bbs"
done
"$work/make_list" mixed 60000 99 > "$work/lists/mixed-large.bbs"
"$work/make_list" bench 20000 > "$work/lists/bench.bbs"
inputs=("$work/lists"/*)
for arg in "$@"; do
  if [[ -d $arg ]]; then
    inputs+=("$arg"/*)
  else
    inputs+=("$arg")
  fi
done

# The list as one build leaves it: run NAME TAVROD LIST SETTINGS...
run() {
  local tree=$work/$1 prog=$2 list=$3
  shift 3
  rm -rf "$tree"
  list_tree "$tree" "$list" "$@"
  (cd "$tree/c" && TAVROD_DRIVES="C=$tree/c" "$prog" "$tree/TAVROD.CFG" >/dev/null 2>&1) || true
  cat "$tree/c/UPLOAD/FILES.BBS"
}

compared=0
differ=0
for list in "${inputs[@]}"; do
  [[ -f $list ]] || continue
  for settings in "" "SORT" "KILL_DUPES" "SORT KILL_DUPES"; do
    # shellcheck disable=SC2086
    run old "$old" "$list" $settings > "$work/old.out"
    # shellcheck disable=SC2086
    run new "$new" "$list" $settings > "$work/new.out"
    compared=$((compared + 1))
    if ! cmp -s "$work/old.out" "$work/new.out"; then
      differ=$((differ + 1))
      echo "differs: $(basename "$list") with [${settings:-list pass}]:" \
        "$(cmp "$work/old.out" "$work/new.out" 2>&1 | head -1)"
    fi
  done
done
echo "$compared outputs compared, $differ differ"
[[ $differ -eq 0 ]]
