# The tree of a list benchmark, for the scripts that source this file:
# list_tree DIR LIST [SETTING ...] makes DIR/c (drive C:) with LIST as the
# upload list C:\UPLOAD\FILES.BBS and DIR/TAVROD.CFG, Invisible mode with
# the settings given.
list_tree() {
  local dir=$1 list=$2
  shift 2
  mkdir -p "$dir/c/UPLOAD" "$dir/c/FILES"
  {
    printf 'UPLOADAREA C:\\UPLOAD\\FILES.BBS\r\nMOVEAREA C:\\FILES\\FILES.BBS\r\n'
    printf 'WORKPATH C:\\WORK\r\nPROCESSMODE INVISIBLE\r\nLOGFILE C:\\TAVROD.LOG\r\n'
    printf '%s\r\n' "$@"
  } > "$dir/TAVROD.CFG"
  cp "$list" "$dir/c/UPLOAD/FILES.BBS"
}
