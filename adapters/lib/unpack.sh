# The unpack step shared by the unpacking adapters; sourced after common.sh.
# The adapter defines three functions for its tool:
#   archive_names ARCHIVE      the entry names, one a line, as the tool lists
#                              them (directories too)
#   archive_sizes ARCHIVE      the declared sizes in bytes, one number a line
#   archive_extract ARCHIVE DIR  unpacks into the empty directory DIR
# and calls unpack_archive ARCHIVE WORKDIR.
#
# The tools do not all keep to their target directory, so the archive is
# unpacked into a fresh directory inside the work directory, checked, and only
# then moved into place; a refused archive leaves nothing behind. Some tools
# skip an entry they cannot unpack (an unknown method, a password) and still
# report success; a partial unpack would be scanned, accepted and repacked
# without the lost files, so every entry that was listed must have come out.
# An adapter may set g_prepare_hook to a function that, given the scratch
# directory, points g_archive at what its tool reads (the archive alone, say),
# and g_names_hook to a function that refuses more names from the listing.

unpack_archive() {
  _archive=$1
  _work=$2
  [ -f "$_archive" ] || fail 1 "no archive $_archive"
  [ -d "$_work" ] || fail "$k_no_room" "no work directory $_work"
  read_unpack_limit
  new_temp_dir "$_work" "$k_no_room"
  _stage=$g_temp
  # Only an rm from outside takes the mark away (see common.sh).
  g_mark=$_stage/mark
  : >"$g_mark" && mkdir -- "$_stage/out" || io_failed "cannot create a directory in $_work"
  g_archive=$_archive
  if [ -n "${g_prepare_hook:-}" ]; then
    "$g_prepare_hook" "$_stage" || io_failed "cannot read the archive $_archive"
  fi

  archive_names "$g_archive" >"$_stage/names" || io_failed "cannot read the archive $_archive"
  check_names <"$_stage/names" || fail 1 "refused the archive $_archive"
  if [ -n "${g_names_hook:-}" ]; then
    "$g_names_hook" "$_stage/names" || fail 1 "refused the archive $_archive"
  fi
  archive_sizes "$g_archive" >"$_stage/sizes" || io_failed "cannot read the archive $_archive"
  at_most "$g_limit" <"$_stage/sizes" ||
    fail 1 "refused the archive $_archive: it holds more than $g_limit bytes (TAVROD_UNPACK_LIMIT)"
  at_most "$(free_bytes "$_work")" <"$_stage/sizes" ||
    fail "$k_no_room" "no room in $_work for the files of $_archive"

  # RLIMIT_FSIZE stops a single file at the limit (rounded up to whole blocks:
  # the total check below catches the rest). A lower limit of the caller's
  # stays: it is a limit of this machine, not of the archive.
  _blocks=$(awk -v limit="$g_limit" 'BEGIN { printf "%.0f\n", int((limit + 511) / 512) }')
  g_caller_blocks=$(ulimit -f)
  case $g_caller_blocks in
    unlimited | *[!0-9]*) g_caller_blocks= ;;
    *) [ "$g_caller_blocks" -lt "$_blocks" ] && _blocks=$g_caller_blocks || g_caller_blocks= ;;
  esac
  (ulimit -f "$_blocks" && archive_extract "$g_archive" "$_stage/out") ||
    io_failed "could not unpack $_archive"

  check_unpacked "$_stage/out" "$_stage"
  _listed=$(count_leaves <"$_stage/names")
  _unpacked=$(find "$_stage/out" -mindepth 1 \( ! -type d -o -empty \) -printf '.\n' | wc -l)
  [ "$_unpacked" -ge "$_listed" ] ||
    fail 1 "could not unpack every entry of $_archive ($_unpacked of $_listed)"
  find "$_stage/out" -mindepth 1 -maxdepth 1 -exec mv -f -t "$_work" -- {} + ||
    io_failed "could not move the unpacked files into $_work"
}

# io_failed MESSAGE: a step that writes failed. When the work directory is
# gone or full, or a file met the caller's file size limit, the archive is
# not to blame (exit 75); otherwise it is (exit 1).
io_failed() {
  [ -d "$_work" ] || fail "$k_no_room" "the work directory $_work went away: $1"
  _free=$(free_bytes "$_work")
  [ -n "$_free" ] && [ "$_free" -ge 65536 ] || fail "$k_no_room" "the work directory $_work is full: $1"
  if [ -n "${g_caller_blocks:-}" ] && [ -d "$_stage/out" ] &&
    [ -n "$(find "$_stage/out" -type f -size +$((g_caller_blocks - 1)) -print -quit)" ]; then
    fail "$k_no_room" "a file is larger than this process may write (ulimit -f): $1"
  fi
  fail 1 "$1"
}

# check_unpacked DIR SCRATCH: refuses what no archive of an upload may leave
# behind: a symbolic link that leads out of DIR, a hard link to a file outside,
# a device, FIFO or socket, or more bytes than the limit.
check_unpacked() {
  _dir=$1
  chmod -R u+rwX -- "$_dir" || fail 1 "cannot read what was unpacked"
  _base=$(realpath -- "$_dir")

  # realpath prints a path below the base relative to it, any other absolute.
  find "$_dir" -type l -exec realpath -m --relative-base="$_base" -- {} + >"$2/links" ||
    fail 1 "cannot check the symbolic links that were unpacked"
  if grep -q '^/' "$2/links"; then
    fail 1 "refused: a symbolic link leads out of the work directory"
  fi

  find "$_dir" ! -type f ! -type d ! -type l -print >"$2/special"
  if [ -s "$2/special" ]; then
    fail 1 "refused: the archive holds a device, FIFO or socket"
  fi

  # A file with more links than names here shares its data with a file outside.
  find "$_dir" -type f -links +1 -printf '%i %n\n' >"$2/hardlinks"
  if ! awk '{ seen[$1]++; links[$1] = $2 }
            END { for (i in seen) { if (seen[i] != links[i]) { exit 1 } } }' "$2/hardlinks"; then
    fail 1 "refused: a hard link leads out of the work directory"
  fi

  find "$_dir" -type f -printf '%s\n' >"$2/written"
  at_most "$g_limit" <"$2/written" ||
    fail 1 "refused: the archive unpacks to more than $g_limit bytes (TAVROD_UNPACK_LIMIT)"
}

# count_leaves: reads entry names and prints how many are leaves (files, links,
# empty directories), that is names that are no other name's directory. Both
# separators count, and a directory may or may not have an entry of its own.
count_leaves() {
  awk '
    {
      name = $0
      gsub(/\\/, "/", name)
      gsub(/\/+/, "/", name)
      sub(/^(\.\/)+/, "", name)
      sub(/\/$/, "", name)
      if (name == "" || name == ".") {
        next
      }
      names[name] = 1
      while (sub(/\/[^\/]*$/, "", name)) {
        dir[name] = 1
      }
    }
    END {
      n = 0
      for (name in names) {
        if (!(name in dir)) {
          n++
        }
      }
      print n
    }'
}
