# Shared code of the adapters; sourced, never run. Each adapter takes the fixed
# command line of one DOS program and does the job with a Debian tool, under
# these rules: no prompt can stall it, nothing lands outside the work
# directory, an unpacker writes at most TAVROD_UNPACK_LIMIT bytes, and a packer
# succeeds only when the new archive holds every file of the work directory.
#
# Exit statuses: 0 done; 1 refused or failed (a bad archive, a failed repack);
# 2 a command line this adapter does not take; 75 the work directory could
# not take the unpacked files (full, read-only or gone: no verdict on the
# archive); 127 a tool is missing.

k_default_unpack_limit=4294967296
k_default_tool_path=/usr/bin:/bin
k_no_room=75

g_adapter=${0##*/}
g_cleanup_dirs=

fail() {  # fail STATUS MESSAGE...
  _status=$1
  shift
  printf '%s: %s\n' "$g_adapter" "$*" >&2
  exit "$_status"
}

usage() {  # usage "EXPECTED FORM"
  fail 2 "unsupported command line; expected: $g_adapter $1"
}

# known_switches FORM KEEP ALLOWED ARG...: fails with the usage line FORM
# unless each ARG but the last KEEP is one of the blank-separated ALLOWED.
known_switches() {
  _form=$1
  _keep=$2
  _allowed=" $3 "
  shift 3
  [ $# -ge "$_keep" ] || usage "$_form"
  while [ $# -gt "$_keep" ]; do
    case $_allowed in
      *" $1 "*) ;;
      *) usage "$_form" ;;
    esac
    shift
  done
}

# Directories removed on every way out (a half-made archive, an unpack that was
# refused). The names come from mktemp, so they hold no blank.
cleanup() {
  for _dir in $g_cleanup_dirs; do
    chmod -R u+rwx -- "$_dir" 2>/dev/null || :
    rm -rf -- "$_dir"
  done
  g_cleanup_dirs=
}
# An unpack whose mark (g_mark, set by unpack.sh) is gone had its files
# removed from outside: whatever step failed then, the archive is not to
# blame.
on_exit() {
  _status=$?
  if [ "$_status" -ne 0 ] && [ -n "${g_mark:-}" ] && ! [ -e "$g_mark" ]; then
    _status=$k_no_room
  fi
  cleanup
  exit "$_status"
}
trap on_exit EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# need_tool NAME: sets g_tool to the tool's path. The tools are looked up only
# in TAVROD_TOOL_PATH (default /usr/bin:/bin), never in the adapters'
# directory, so that the adapter named "arj" cannot start itself.
need_tool() {
  _rest=${TAVROD_TOOL_PATH:-$k_default_tool_path}:
  while [ -n "$_rest" ]; do
    _dir=${_rest%%:*}
    _rest=${_rest#*:}
    if [ -n "$_dir" ] && [ -f "$_dir/$1" ] && [ -x "$_dir/$1" ] && ! [ "$_dir/$1" -ef "$0" ]; then
      g_tool=$_dir/$1
      return 0
    fi
  done
  fail 127 "$1 is not installed (searched ${TAVROD_TOOL_PATH:-$k_default_tool_path})"
}

# run_tool PROGRAM ARGS...: without a controlling terminal and with standard
# input at end of file, so that a password prompt that opens /dev/tty fails at
# once instead of waiting for a sysop who is not there.
run_tool() {
  setsid -w "$@" </dev/null
}

# dir_arg ARG: the directory of a "W" or "W*.*" argument, without the trailing
# separator (kept for the root itself).
dir_arg() {
  _d=${1%\*.\*}
  while [ "${#_d}" -gt 1 ] && [ "${_d%/}" != "$_d" ]; do
    _d=${_d%/}
  done
  printf '%s\n' "$_d"
}

# read_unpack_limit: sets g_limit to TAVROD_UNPACK_LIMIT, the most bytes one
# unpack may write.
read_unpack_limit() {
  g_limit=${TAVROD_UNPACK_LIMIT:-$k_default_unpack_limit}
  case $g_limit in
    '' | *[!0-9]*) fail 2 "TAVROD_UNPACK_LIMIT must be a number of bytes: $g_limit" ;;
  esac
}

# check_names: reads entry names, one a line, and fails on an absolute name or
# one with a ".." component; "/" and "\" both separate, since DOS archivers
# wrote "\" and some tools turn it into "/". A name with a line break is seen
# as two lines, which can only refuse more.
check_names() {
  awk -v adapter="$g_adapter" '
    {
      bad = ($0 ~ /^[\/\\]/)
      n = split($0, part, /[\/\\]/)
      for (i = 1; i <= n; i++) {
        if (part[i] == "..") {
          bad = 1
        }
      }
      if (bad) {
        print adapter ": refused: the entry \"" $0 "\" would land outside the work directory" > "/dev/stderr"
        exit 1
      }
    }'
}

# at_most LIMIT: reads numbers, one a line, and fails when their sum exceeds
# LIMIT (awk counts in doubles, exact far beyond any real limit).
at_most() {
  awk -v limit="$1" '{ total += $1 } END { exit !(total <= limit + 0) }'
}

# new_temp_dir PARENT [STATUS]: sets g_temp to a fresh directory inside
# PARENT, removed on every way out of the adapter (one such directory per
# adapter run); fails with STATUS (default 1) when it cannot be made. It is
# locked for as long as it exists, on descriptor 9, which the tools inherit:
# Tavrod removes a directory of this name that nobody holds, the leftover of
# a run that was killed, and never one that an adapter or its tool still uses.
new_temp_dir() {
  g_temp=$(mktemp -d "$1/.tavrod-XXXXXX") || fail "${2:-1}" "cannot create a directory in $1"
  g_cleanup_dirs="$g_cleanup_dirs $g_temp"
  { exec 9<"$g_temp"; } 2>/dev/null && flock -n 9 || fail 1 "cannot lock the directory $g_temp"
  # Taken for a leftover before it was locked: it is gone, or another now.
  [ "$(stat -c %d:%i -- "$g_temp" 2>/dev/null)" = "$(stat -L -c %d:%i /dev/fd/9)" ] ||
    fail 1 "lost the directory $g_temp"
}

# free_bytes DIR: the bytes that may still be written on DIR's file system.
free_bytes() {
  df -P -k -- "$1" 2>/dev/null | awk 'NR == 2 { printf "%.0f\n", $4 * 1024 }'
}
