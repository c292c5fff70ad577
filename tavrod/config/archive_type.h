// The 20 file kinds. The value indexes every per-kind table: the program
// settings, the archiver table, the display tags and the counters.
#pragma once

enum ArchiveType {
  k_kind_unknown = 0,
  k_kind_arc = 1,
  k_kind_arc_plus = 2,
  k_kind_arj = 3,
  k_kind_dwc = 4,
  k_kind_gif = 5,
  k_kind_ha = 6,
  k_kind_hap = 7,
  k_kind_hpk = 8,
  k_kind_hyp = 9,
  k_kind_jpg = 10,
  k_kind_lha = 11,
  k_kind_pak = 12,
  k_kind_pcx = 13,
  k_kind_sqz = 14,
  k_kind_zip = 15,
  k_kind_zoo = 16,
  k_kind_cod = 17,
  k_kind_uc2 = 18,
  k_kind_rar = 19,
};

const int k_kind_count = 20;

/// Added to a kind found behind a DOS executable (a self-extracting archive).
const int SfxBit = 128;

/// The six-character display tags ("[ZIP] ", "[HA]  ", "[ARC+]").
extern const char* const KindTags[k_kind_count];

inline bool is_image_kind(int kind) {
  return kind == k_kind_gif || kind == k_kind_jpg || kind == k_kind_pcx;
}
