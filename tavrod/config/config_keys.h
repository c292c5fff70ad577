// The configuration keys (the 46 of DOS, then PROGRAM TIMEOUT), in the
// order that decides matching, each with the handler that applies its line
// to g_config.
#pragma once

#include <string>

#include "tavrod/config/config.h"
#include "tavrod/config/config_line.h"

struct ConfigKey;
using KeyHandler = void (*)(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);

/// Which program settings of a kind a program key sets.
enum ProgramSlots { k_pack_slot = 1, k_unpack_slot = 2, k_both_slots = 3 };

/// One key: its text and handler, and the parameters that let one handler
/// serve many keys (the flag or text it sets, the kind and program slots of
/// a program key, whether an area's directory may be made and the message
/// when it cannot).
struct ConfigKey {
  const char* key;
  KeyHandler handle;
  bool Config::*flag;
  std::string Config::*text;
  int kind;
  int slots;
  bool create;
  const char* message;
};

const int k_config_key_count = 47;
extern const ConfigKey k_config_key_table[k_config_key_count];

/// The first key of the table that begins `line` without regard to case
/// (the key must stand in the first column), or null.
const ConfigKey* find_config_key(const std::string& line);
