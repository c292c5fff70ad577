# ARC archives; sourced after common.sh, unpack.sh and pack.sh by the adapters
# that stand in for PKUNPAK, PKPAK, XARC and ARC. nomarch reads every ARC
# method; no Linux tool reads ARC+ (method 20), which nomarch refuses, so such
# an upload is a bad archive. Debian's arc packs.

# A self-extracting ARC program: nomarch wants the archive alone, so the part
# behind the program's image (or behind PKPAK's stub, which ends at 7716) is
# copied into the scratch directory.
arc_behind_stub() {
  [ "$(head -c 2 -- "$g_archive")" = MZ ] || return 0
  _last=$(od -An -tu2 -j2 -N2 -- "$g_archive" | tr -d ' ')
  _pages=$(od -An -tu2 -j4 -N2 -- "$g_archive" | tr -d ' ')
  [ "$_last" -ne 0 ] || _last=512
  for _offset in $(((_pages - 1) * 512 + _last)) 7716; do
    if [ "$_offset" -gt 0 ] && [ "$(od -An -tx1 -j"$_offset" -N1 -- "$g_archive" | tr -d ' ')" = 1a ]; then
      tail -c +"$((_offset + 1))" -- "$g_archive" >"$1/behind-stub.arc" || return 1
      g_archive=$1/behind-stub.arc
      return 0
    fi
  done
  printf '%s: no ARC archive behind the program %s\n' "$g_adapter" "$g_archive" >&2
  return 1
}
g_prepare_hook=arc_behind_stub

# nomarch lists "NAME<blanks><tab>SIZE DATE TIME"; -U keeps the case.
nomarch_list() {
  run_tool "$g_nomarch" -lU "$1"
}

archive_names() {
  nomarch_list "$1" | awk -F '\t' '{ sub(/ +$/, "", $1); print $1 }'
}

archive_sizes() {
  nomarch_list "$1" | awk -F '\t' '{ split($2, field, " "); print field[1] + 0 }'
}

archive_extract() {
  case $1 in
    /*) _arc=$1 ;;
    *) _arc=$PWD/$1 ;;
  esac
  (cd "$2" && run_tool "$g_nomarch" -U "$_arc")
}

g_pack_ext=arc

# ARC holds neither directories nor names longer than 8.3; arc skips the
# latter silently with "w" (without it, it asks forever), and the comparison
# of the new archive with the work directory then refuses the repack.
pack_files() {
  _new=$1
  _files=$2
  if grep -q / "$_files"; then
    printf '%s: an ARC archive cannot hold subdirectories\n' "$g_adapter" >&2
    return 1
  fi
  set --
  while IFS= read -r _name; do
    set -- "$@" "$_name"
  done <"$_files"
  run_tool "$g_arc" aw "$_new" "$@"
}

pack_names() {
  run_tool "$g_nomarch" -t "$1" >/dev/null && archive_names "$1"
}

need_arc_unpacker() {
  need_tool nomarch
  g_nomarch=$g_tool
}

need_arc_packer() {
  need_tool arc
  g_arc=$g_tool
  need_arc_unpacker
}
