#include "tavrod/config/archiver_table.h"

// The unknown and image kinds are never unpacked or packed: a single blank.
const ArchiverEntry ArchiverTable[k_kind_count] = {
    {" ", " ", " ", " "},
    {"PKPAK.EXE", "PKUNPAK.EXE", "-r", "-ma"},
    {"ARC.EXE", "XARC.EXE", "xzo", "amz"},
    {"ARJ.EXE", "ARJ.EXE", "x -y", "m -r -y -e1"},
    {"DWC.EXE", "DWC.EXE", "xwro", "mwrz"},
    {" ", " ", " ", " "},
    {"HA.EXE", "HA.EXE", "xy", "amr"},
    {"HAP.EXE", "PAH.EXE", "e", "a "},
    {"HPACK.EXE", "HPACK.EXE", "x -oa -r -s", "a -e -t"},
    {"HYPER.EXE", "HYPER.EXE", "-xo", "-m -p -r"},
    {" ", " ", " ", " "},
    {"LHA.EXE", "LHA.EXE", "x /m+c+", "m /d /p /m+"},
    {"PAK.EXE", "PAK.EXE", "e /I /WA", "m /I"},
    {" ", " ", " ", " "},
    {"SQZ.EXE", "SQZ.EXE", "x -S -o1", "a /s"},
    {"PKZIP.EXE", "PKUNZIP.EXE", "-d -o", "-exm -r -p"},
    {"ZOO.EXE", "ZOO.EXE", "xO", "aMh"},
    {"CODEC.EXE", "CODEC.EXE", "-DB -O", "-C9"},
    {"UC.EXE", "UC.EXE", "E -S -F", "A -S -F -TST"},
    {"RAR.EXE", "RAR.EXE", "x /o+ /y /c- /std", "a /r /y /c- /std"},
};

// Image kinds carry "???" so that no image can be named as a repack target.
const char* const RepackNames[k_kind_count] = {
    "???", "ARC", "ARC+", "ARJ", "DWC", "???", "HA",  "HAP", "HPK", "HYP",
    "???", "LHA", "PAK",  "???", "SQZ", "ZIP", "ZOO", "COD", "UC2", "RAR",
};

// ARC+ writes ".ARC" archives, LHA writes ".LZH".
const char* const KindExtensions[k_kind_count] = {
    "???", "ARC", "ARC", "ARJ", "DWC", "GIF", "HA",  "HAP", "HPK", "HYP",
    "JPG", "LZH", "PAK", "PCX", "SQZ", "ZIP", "ZOO", "COD", "UC2", "RAR",
};
