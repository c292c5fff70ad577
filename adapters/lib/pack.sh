# The repack step shared by the packing adapters; sourced after common.sh.
# The adapter sets g_pack_ext (the new archive's extension) and defines:
#   pack_files NEWARCHIVE FILES  packs the current directory (the work
#                                directory) into NEWARCHIVE; FILES lists the
#                                files to pack, one a line, relative names
#   pack_names NEWARCHIVE        tests the new archive and prints its entry
#                                names, one a line
# and calls pack_archive TARGET WORKDIR MOVE.
#
# Tavrod deletes the old upload after a repack into another kind, so success
# must mean that nothing was lost: the new archive is made beside the target,
# listed and compared with the work directory (names and count), and only then
# renamed over the target. TARGET may be the upload itself (ZIP into ZIP): it
# is replaced whole, never updated, and stays untouched on a failure. MOVE=1
# empties the work directory afterwards, as the DOS packers' move did.

pack_archive() {
  _target=$1
  _work=$2
  _move=$3
  [ -d "$_work" ] || fail 1 "no work directory $_work"
  _parent=$(dirname -- "$_target")
  [ -d "$_parent" ] || fail 1 "no directory for the new archive $_target"
  new_temp_dir "$_parent"
  _tmp=$g_temp
  _new=$_tmp/new.$g_pack_ext

  list_work_files "$_work" "$_tmp"
  (cd "$_work" && pack_files "$_new" "$_tmp/want") || fail 1 "could not pack $_work into $_target"
  [ -f "$_new" ] || fail 1 "could not pack $_work into $_target"

  pack_names "$_new" >"$_tmp/names" || fail 1 "cannot list the new archive of $_work"
  # Directory entries are not files of the work directory: drop them.
  sed 's|/*$||' "$_tmp/names" |
    awk -v dirs="$_tmp/dirs" 'BEGIN { while ((getline line < dirs) > 0) { dir[line] = 1 } }
                              !($0 in dir)' |
    LC_ALL=C sort >"$_tmp/have"
  cmp -s "$_tmp/want" "$_tmp/have" ||
    fail 1 "the new archive would not hold every file of $_work: kept $_target as it was"

  # On disk before it takes the target's name: Tavrod deletes the old upload
  # once the new one is listed.
  sync -- "$_new" || fail 1 "could not write the new archive of $_work to disk"
  mv -f -- "$_new" "$_target" || fail 1 "could not put the new archive in place as $_target"
  if [ "$_move" = 1 ]; then
    find "$_work" -mindepth 1 -delete ||
      printf '%s: could not remove every packed file from %s\n' "$g_adapter" "$_work" >&2
  fi
}

# list_work_files WORKDIR SCRATCH: writes SCRATCH/want (the files of WORKDIR,
# everything but directories, sorted) and SCRATCH/dirs (its directories).
list_work_files() {
  (cd "$1" && find . -mindepth 1 -name '*
*' -print) >"$2/breaks"
  if [ -s "$2/breaks" ]; then
    fail 1 "cannot pack a file name with a line break in $1"
  fi
  (cd "$1" && find . -mindepth 1 ! -type d -print) | sed 's|^\./||' | LC_ALL=C sort >"$2/want"
  [ -s "$2/want" ] || fail 1 "no files to pack in $1"
  (cd "$1" && find . -mindepth 1 -type d -print) | sed 's|^\./||' >"$2/dirs"
}
