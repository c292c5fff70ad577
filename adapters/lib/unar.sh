# Unpacking with The Unarchiver (lsar, unar); sourced after common.sh and
# unpack.sh by the adapters of the formats that only unar reads on Debian.
# Never "unar -f": it writes an entry named "..\x" outside the target. -nr
# keeps an archive inside the archive packed, as the DOS unpacker left it.

# The JSON listing puts every key on a line of its own; names are JSON
# strings, checked as they stand ("\\" and "\/" both hold a separator).
unar_names() {
  run_tool "$g_lsar" -ja -nr "$1" |
    awk '/^ *"XADFileName": "/ { sub(/^ *"XADFileName": "/, ""); sub(/",?$/, ""); print }'
}

unar_sizes() {
  run_tool "$g_lsar" -ja -nr "$1" |
    awk '/^ *"XADFileSize": [0-9]/ { sub(/^ *"XADFileSize": /, ""); sub(/,$/, ""); print }'
}

unar_extract() {
  run_tool "$g_unar" -q -nr -D -s -k skip -o "$2" "$1"
}

archive_names() { unar_names "$1"; }
archive_sizes() { unar_sizes "$1"; }
archive_extract() { unar_extract "$1" "$2"; }

need_unar() {
  need_tool lsar
  g_lsar=$g_tool
  need_tool unar
  g_unar=$g_tool
}
