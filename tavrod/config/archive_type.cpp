/*
 * Defines the fixed-width display tags, one for each kind, in the order of ArchiveType's values.
 */
#include "tavrod/config/archive_type.h"

const char* const KindTags[k_kind_count] = {
    "[???] ", "[ARC] ", "[ARC+]", "[ARJ] ", "[DWC] ", "[GIF] ", "[HA]  ",
    "[HAP] ", "[HPK] ", "[HYP] ", "[JPG] ", "[LHA] ", "[PAK] ", "[PCX] ",
    "[SQZ] ", "[ZIP] ", "[ZOO] ", "[COD] ", "[UC2] ", "[RAR] ",
};
