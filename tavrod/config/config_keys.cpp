/*
 * Maps the start of a configuration line to a table entry that pairs a handler with its
 * parameters; the handlers here write the line's value into g_config. Each handler takes the entry
 * as an argument, so that one function such as set_flag can serve many keys through the member
 * pointer or slot bits stored there. The constexpr helpers fill the fields their handler reads and
 * leave the others null or zero. A text stored by one line is replaced by a later line for the
 * same setting.
 */
#include "tavrod/config/config_keys.h"

#include "tavrod/config/key_handlers.h"
#include "tavrod/config/program_timeout_key.h"
#include "tavrod/dos/path_text.h"

namespace {

// Keys without a value: the rest of the line is ignored.
void set_flag(ConfigReader*, const ConfigLine&, const ConfigKey& key) { g_config.*key.flag = true; }

// Program names are stored as written; an empty value unsets the program,
// so that the built-in default takes its place after reading.
void set_program(ConfigReader*, const ConfigLine& line, const ConfigKey& key) {
  // The slots are bits and k_both_slots (3) has both, so ARJ_UTIL writes one program to
  // PackUtil[3] and to UnpackUtil[3].
  if (key.slots & k_pack_slot) {
    g_config.PackUtil[key.kind] = path_value(line.value);
  }
  if (key.slots & k_unpack_slot) {
    g_config.UnpackUtil[key.kind] = path_value(line.value);
  }
}

// The case stays as written: SCAN_UTIL b.exe stores b.exe.
void set_text(ConfigReader*, const ConfigLine& line, const ConfigKey& key) {
  g_config.*key.text = path_value(line.value);
}

// Unlike set_text, this puts a DOS path in upper case: c:\log\tavrod.log is stored as
// C:\LOG\TAVROD.LOG.
void set_path(ConfigReader*, const ConfigLine& line, const ConfigKey& key) {
  g_config.*key.text = path_setting(line.value);
}

// The two GIF comment flags exclude each other, so the later of the two keys wins.
void add_gif_comment(ConfigReader*, const ConfigLine& line, const ConfigKey&) {
  g_config.AddGifComment = true;
  g_config.RemoveGifComment = false;
  g_config.GifCommentFile = path_value(line.value);
}

// The file name stays stored: after ADD_GIF_COMMENT gif.txt, this key changes the flags only.
void remove_gif_comment(ConfigReader*, const ConfigLine&, const ConfigKey&) {
  g_config.RemoveGifComment = true;
  g_config.AddGifComment = false;
}

constexpr ConfigKey key(const char* text, KeyHandler handle) {
  return {text, handle, nullptr, nullptr, 0, 0, false, nullptr};
}

constexpr ConfigKey flag_key(const char* text, bool Config::*flag) {
  return {text, set_flag, flag, nullptr, 0, 0, false, nullptr};
}

// The handler must be one that writes through key.text, as set_text and set_path do.
constexpr ConfigKey text_key(const char* text, KeyHandler handle, std::string Config::*field) {
  return {text, handle, nullptr, field, 0, 0, false, nullptr};
}

constexpr ConfigKey program_key(const char* text, int kind, int slots) {
  return {text, set_program, nullptr, nullptr, kind, slots, false, nullptr};
}

// create decides whether a missing directory may be made, which UPLOADAREA alone refuses; message
// is what gets reported when the directory is still not there.
constexpr ConfigKey area_key(const char* text, std::string Config::*field, bool create,
                             const char* message, KeyHandler handle = handle_area) {
  return {text, handle, nullptr, field, 0, 0, create, message};
}

}  // namespace

// The initialiser needs exactly k_config_key_count entries: one too many does not compile, and one
// too few leaves a null key text that find_config_key would dereference. Since matching is by
// prefix, a key that begins another must not come before it.
const ConfigKey k_config_key_table[k_config_key_count] = {
    area_key("UPLOADAREA", &Config::UploadArea, false, "Error: UploadArea does not exist!\n"),
    area_key("MOVEAREA", &Config::MoveArea, true,
             "Error: MoveArea does not exist and cannot be created!\n", handle_move_area),
    key("LOCK", handle_lock),
    key("REPACK", handle_repack),
    program_key("ARC_UNPACK_UTIL", k_kind_arc, k_unpack_slot),
    program_key("ARC+_PACK_UTIL", k_kind_arc_plus, k_pack_slot),
    program_key("ARC+_UNPACK_UTIL", k_kind_arc_plus, k_unpack_slot),
    program_key("ARJ_UTIL", k_kind_arj, k_both_slots),
    program_key("DWC_UTIL", k_kind_dwc, k_both_slots),
    program_key("HA_UTIL", k_kind_ha, k_both_slots),
    program_key("HAP_PACK_UTIL", k_kind_hap, k_pack_slot),
    program_key("HAP_UNPACK_UTIL", k_kind_hap, k_unpack_slot),
    program_key("HPK_UTIL", k_kind_hpk, k_both_slots),
    program_key("HYP_UTIL", k_kind_hyp, k_both_slots),
    program_key("LHA_UTIL", k_kind_lha, k_both_slots),
    program_key("PAK_UTIL", k_kind_pak, k_both_slots),
    program_key("SQZ_UTIL", k_kind_sqz, k_both_slots),
    program_key("ZIP_PACK_UTIL", k_kind_zip, k_pack_slot),
    program_key("ZIP_UNPACK_UTIL", k_kind_zip, k_unpack_slot),
    program_key("ZOO_UTIL", k_kind_zoo, k_both_slots),
    text_key("SCAN_UTIL", set_text, &Config::ScanUtil),
    text_key("LOGFILE", set_path, &Config::LogFile),
    key("WORKPATH", handle_work_path),
    key("PROCESSMODE", handle_process_mode),
    flag_key("ADDSIZEDATE", &Config::AddSizeDate),
    program_key("CODEC_UTIL", k_kind_cod, k_both_slots),
    program_key("UC2_UTIL", k_kind_uc2, k_both_slots),
    area_key("BADARCAREA", &Config::BadArcArea, true,
             "Error: BadArcArea does not exist and cannot be created!\n"),
    area_key("INFECTEDAREA", &Config::InfectedArea, true,
             "Error: InfectedArea does not exist and cannot be created!\n"),
    flag_key("NOSCAN", &Config::NoScan),
    program_key("ARC_PACK_UTIL", k_kind_arc, k_pack_slot),
    text_key("COMMENTFILE", set_path, &Config::CommentFile),
    key("REMAP", handle_remap),
    key("LOGLEVEL", handle_log_level),
    flag_key("USEDIZ", &Config::UseDiz),
    flag_key("STRIPCOMMENT", &Config::StripComment),
    flag_key("STRIPPATH", &Config::StripPath),
    flag_key("SCAN_2+", &Config::Scan2Plus),
    program_key("RAR_UTIL", k_kind_rar, k_both_slots),
    flag_key("SORT", &Config::SortRequested),
    flag_key("KILL_DUPES", &Config::KillDupesRequested),
    text_key("IMAGE_UTIL", set_text, &Config::ImageUtil),
    flag_key("ADDIMAGEINFO", &Config::AddImageInfo),
    flag_key("NO_IMAGES", &Config::NoImages),
    key("ADD_GIF_COMMENT", add_gif_comment),
    key("REMOVE_GIF_COMMENT", remove_gif_comment),
    key("PROGRAM TIMEOUT", handle_program_timeout),
};

// What follows the key is not looked at, so "NoScanner please" finds NOSCAN, while an indented key
// finds nothing. The result points into the constant table and is not the caller's to free.
const ConfigKey* find_config_key(const std::string& line) {
  if (line.empty()) {
    return nullptr;
  }
  // The first letter rules out nearly every key without building a string.
  char first = dos::upper_char(line[0]);
  for (const ConfigKey& entry : k_config_key_table) {
    // key[0] is compared as it stands, so the table's keys must be in upper case.
    if (entry.key[0] == first && dos::starts_with_no_case(line, entry.key)) {
      return &entry;
    }
  }
  return nullptr;
}
