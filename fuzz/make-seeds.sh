#!/usr/bin/env bash
# Makes the seed corpus of each fuzz target in OUT/<target>/: small files
# made on the spot with the real tools (zip, arj, arc, ImageMagick,
# gifsicle) and the demo BBS of scripts/make-demo-bbs, and a few hand-made
# files for the formats no Debian tool writes and for the edge cases.
#
#   fuzz/make-seeds.sh OUT
set -euo pipefail

out=${1:?usage: make-seeds.sh OUT}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for t in config list kind description zip_comment gif pcx archive_listing; do
  mkdir -p "$out/$t"
done

dos() { sed 's/$/\r/'; }
# A 16-bit length, low byte first.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
# The inputs of zip_comment and gif begin with parts: PREFIX, then a comment
# file as a 16-bit length and its bytes, then the file itself.
with_comment() {
  local prefix=$1 comment=$2 file=$3
  printf '%b' "$prefix"
  le16 "$(stat -c %s "$comment")"
  cat "$comment" "$file"
}

bbs=$work/bbs
bash "$root/scripts/make-demo-bbs" "$bbs" >/dev/null
up=$bbs/UPLOAD
cd "$work"

# --- config --------------------------------------------------------------------
cp "$bbs/TAVROD.CFG" "$out/config/demo.cfg"
cp "$root/examples/TAVROD.CFG" "$out/config/example.cfg"
dos > "$out/config/edges.cfg" <<'CFG'
uploadarea c:\up\files.bbs
MOVEAREA C:\FILES\FILES.BBS Beginning
MOVEAREA D:\MOVE\FILES.BBS Middle
BADARCAREA /tmp/tavrod-fuzz-no-such-dir/BAD/FILES.BBS
INFECTEDAREA relative\INFECTED\FILES.BBS
PROCESSMODE INVISIBLE
WORKPATH c:\work\   
LOCK WAIT -40000
LOCK OFF
REPACK lha
REPACK ZIP2
REPACK arj
REMAP d e
REMAP 1 E
REMAP D
LOGLEVEL BETA
NOSCANNER
  NOSCAN
ADD_GIF_COMMENT C:\GIFCMT.TXT
REMOVE_GIF_COMMENT
SCAN_UTIL
%comment
'comment
x
CFG
{ printf 'PROCESSMODE 1\r\nUPLOADAREA C:\\%0300d\r\n' 0; printf 'WORKPATH C:\\W\0IGNORED\r\n'
  printf 'SORT\r\n\x1aKILL_DUPES\r\n'; } > "$out/config/long.cfg"
for i in $(seq 1 30); do printf 'REMAP %s Z\r\n' "$(printf "\\x$(printf %02x $((64 + i % 26 + 1)))")"; done \
  > "$out/config/remaps.cfg"

# --- list ---------------------------------------------------------------------------
cp "$up/FILES.BBS" "$out/list/demo.bbs"
dos > "$out/list/edges.bbs" <<'LIST'
   ; header
!orphan description line
FOO.ZIP 12345 01-02-95 FOO.ZIP 'Some Caller' A test file
!second line
*!marked description line
!>information line
*BAR.ARJ BAR.ARJ Some text
1995.ZIP 1995.ZIP some text
1995.ZIP 1995.ZIP text
X.ZIP 12 1-2-95 X.ZIP
X.ZIP 12 01-02-1995 X.ZIP d
X.ZIP 12 3-4-5 A-B d
X.ZIP 12 01-02-95
X.ZIP
X.ZIP X.ZIP 'unclosed text

A.ZIP A.ZIP 'Q' 
VERYLONGFILENAME.ZIP 0123 +5 12k 1-2-5
LIST
{ printf 'MANY.ZIP MANY.ZIP many lines\r\n'
  for i in $(seq 1 300); do printf '!line %d\r\n' "$i"; done
  printf 'B.ZIP -5 9-9-99 B.ZIP\r\n!>%0100d\r\n!%0300d\r\n\x1aZ.ZIP Z.ZIP\r\n\x1a' 0 0; } \
  > "$out/list/long.bbs"

# --- kind: real archives and images, hand-made heads for the rest -----------------
for f in GAMES.ZIP DOCS.ARJ OLDIES.ARC SETUP.EXE SUNSET.GIF LOGO.PCX README.TXT BROKEN.ZIP; do
  cp "$up/$f" "$out/kind/$f"
done
convert -size 8x8 gradient:red-blue "$out/kind/photo.jpg"
kind_head() { printf '%b' "$1" > "$out/kind/$2"; }
kind_head 'HLSQZ1' sqz
kind_head 'UC2\x1a' uc2
kind_head 'HPAK' hpk
kind_head '\x913HF' hap
kind_head 'Rar!\x1a\x07\x00' rar
kind_head 'ZOO 2.10 Archive.\x1a\x00\x00\xdc\xa7\xc4\xfd' zoo
kind_head '\x00\x00-lh5-' lha
kind_head 'HA\x01\x00' ha
kind_head '\x76\xff' cod
kind_head '\x1a\x14' arcplus
kind_head '\x1a\x0a' pak
kind_head '\x1a\x48' hyp
kind_head 'GIF87a' gif87
kind_head '\x00\x00\x00\x00\x00\x00JFIF' jfif
kind_head '\x0a' pcx1
{ head -c 100 /dev/zero; printf '\x1b\x00\x22'; head -c 21 /dev/zero; printf 'DWC'; } > "$out/kind/dwc"
{ printf 'MZ\x10\x00\x02\x00'; head -c 7710 /dev/zero; printf '\x1a'; } > "$out/kind/sfxarc"
{ printf 'MZ\x00\x00\x01\x00'; head -c 506 /dev/zero; cat "$up/DOCS.ARJ"; } > "$out/kind/sfxarj"

# --- description ---------------------------------------------------------------------
printf 'Space Trader 2.1 - trade your way across the galaxy. Shareware,\nruns on any PC.\n' | dos \
  > "$out/description/games.diz"
{ printf 'A %046d and a line with\tits tab\r\n\r\n' 0
  printf '%0300d\r\nctrl \x01\x7f\x00 bytes\r\nlast line without its end'
  printf '\x1aSAUCE00 behind the text'; } > "$out/description/edges.diz"
for i in $(seq 1 300); do printf 'line %d of a long description\r\n' "$i"; done \
  > "$out/description/many.diz"

# --- zip_comment: mode byte (1 replace, 0 strip), comment file, archive ------------
printf 'Checked by Tavrod\nsecond line\n' > cmt.txt
printf 'bare LF\nand CR LF\r\nand a Ctrl-Z\x1a behind' > cmt2.txt
: > empty.txt
printf 'hello\n' > f.txt
zip -q -X plain.zip f.txt
zip -q -X -z commented.zip f.txt <<<'An old comment, longer than the new one will be'
zip -q -X empty.zip f.txt && zip -q -d empty.zip f.txt
zip -q -X -fz zip64.zip f.txt
printf 'streamed\n' | zip -q -X - - > streamed.zip
with_comment '\x01' cmt.txt plain.zip > "$out/zip_comment/replace-plain"
with_comment '\x01' cmt2.txt commented.zip > "$out/zip_comment/replace-commented"
with_comment '\x00' empty.txt commented.zip > "$out/zip_comment/strip-commented"
with_comment '\x01' cmt.txt empty.zip > "$out/zip_comment/replace-empty"
with_comment '\x01' cmt.txt zip64.zip > "$out/zip_comment/replace-zip64"
with_comment '\x00' empty.txt streamed.zip > "$out/zip_comment/strip-streamed"
with_comment '\x01' cmt.txt "$up/SETUP.EXE" > "$out/zip_comment/replace-sfx"
with_comment '\x00' empty.txt "$up/UTILS.ZIP" > "$out/zip_comment/strip-utils"
with_comment '\x01' cmt.txt "$up/BROKEN.ZIP" > "$out/zip_comment/replace-broken"
with_comment '\x01' cmt.txt "$up/README.TXT" > "$out/zip_comment/replace-text"

# --- archive_listing: a byte for the reader (0 ZIP, 1 ARJ, 2 ARC+), the archive
mkdir -p tree/sub
printf 'hello\n' > tree/a.txt
printf 'inner\n' > tree/sub/b.txt
(cd tree && zip -q -r -X ../tree.zip . && arj a -r -y ../tree.arj >/dev/null &&
  arc aw ../tree.arc a.txt >/dev/null)
for z in tree.zip zip64.zip streamed.zip commented.zip "$up/GAMES.ZIP" "$up/SETUP.EXE"; do
  { printf '\x00'; cat "$z"; } > "$out/archive_listing/zip-$(basename "$z")"
done
for a in tree.arj "$up/DOCS.ARJ"; do
  { printf '\x01'; cat "$a"; } > "$out/archive_listing/arj-$(basename "$a")"
done
for a in tree.arc "$up/OLDIES.ARC"; do
  { printf '\x02'; cat "$a"; } > "$out/archive_listing/arc-$(basename "$a")"
done
# ARC+: an information record, an old stored header, a subdirectory.
{ printf '\x02\x1a\x14%013d' 0 | tr 0 '\0'; printf '\x04\0\0\0\0\0\0\0\0\0\0\0\0\0note'
  printf '\x1a\x01OLD.TXT\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\0\0hi'
  printf '\x1a\x1eDIR\0\0\0\0\0\0\0\0\0\0\x21\0\0\0\0\0\0\0\0\0\0\0\0\0'
  printf '\x1a\x02F\0\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\0\0ok\x1a\0'
  printf '\x1a\0'; } > "$out/archive_listing/arcplus"

# --- gif: comment file, then the GIF -----------------------------------------------
for i in $(seq 1 40); do printf 'comment line %d\n' "$i"; done > long.txt
convert -size 6x4 gradient:blue-yellow -colors 16 g89.gif
convert -size 4x4 xc:red GIF87:g87.gif
convert -size 4x4 xc:red xc:blue -loop 0 anim.gif
gifsicle --comment 'a note' anim.gif > commented.gif
gifsicle --local-colormap anim.gif > local.gif 2>/dev/null || cp anim.gif local.gif
with_comment '' cmt.txt g89.gif > "$out/gif/g89"
with_comment '' cmt.txt g87.gif > "$out/gif/g87"
with_comment '' long.txt anim.gif > "$out/gif/anim"
with_comment '' empty.txt commented.gif > "$out/gif/commented"
with_comment '' cmt.txt local.gif > "$out/gif/local"
{ cat "$up/SUNSET.GIF"; printf 'bytes after the trailer'; } > tail.gif
with_comment '' cmt.txt tail.gif > "$out/gif/tail"
head -c 60 g89.gif > cut.gif
with_comment '' cmt.txt cut.gif > "$out/gif/cut"
with_comment '' cmt.txt "$up/README.TXT" > "$out/gif/text"

# --- pcx ---------------------------------------------------------------------------
cp "$up/LOGO.PCX" "$out/pcx/logo.pcx"
convert -size 8x4 gradient:red-blue -type TrueColor "$out/pcx/truecolor.pcx"
# ImageMagick writes 8-bit planes only: an EGA header (4 planes of 1 bit,
# 640x350) by hand.
{ printf '\x0a\x05\x01\x01\x00\x00\x00\x00\x7f\x02\x5d\x01'; head -c 53 /dev/zero; printf '\x04'
  head -c 62 /dev/zero; } > "$out/pcx/ega.pcx"
printf '\x0a\x05\x01\x08' > "$out/pcx/short.pcx"
