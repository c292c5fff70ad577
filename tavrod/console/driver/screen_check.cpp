/*
 * Turns screens into lists of strings and checks them against stored golden rows. model_text and
 * model_attrs read the screen model, while a terminal's rows come from the caller as UTF-8.
 * cells_of splits such a row into one string per character so that columns can be counted, and
 * frame_differences and cells_text build on it. is_text_cell picks out the cells that a comparison
 * of the frame must skip because their contents change.
 */
#include "tavrod/console/driver/screen_check.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tavrod/console/cp437.h"
#include "tavrod/console/screen_model.h"

namespace screen_check {

std::vector<std::string> golden(const std::string& name) {
  const char* source = std::getenv("TAVROD_SOURCE");
  // The path is relative to the working directory when TAVROD_SOURCE is not set. A file that
  // cannot be opened gives no lines.
  std::ifstream in(std::string(source ? source : ".") + "/tavrod/console/testdata/" + name);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> model_text() {
  std::vector<std::string> lines;
  for (int row = 1; row <= g_screen.rows; ++row) {
    lines.push_back(cp437_to_utf8(screen_row_text(row)));
  }
  return lines;
}

std::string attr_letter(int attr) {
  switch (attr) {
    case 0x70:
      return "T";
    case 0x1F:
      return "A";
    case 0x3F:
      return "S";
    case 0x4F:
      return "H";
    case 0x2F:
      return "E";
    default: {
      // An unlisted colour such as 0x0F takes four characters, so the letters after it no longer
      // stand at their column's position.
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", attr);
      return hex;
    }
  }
}

std::vector<std::string> model_attrs() {
  std::vector<std::string> lines;
  for (int row = 1; row <= g_screen.rows; ++row) {
    std::string line;
    for (int col = 1; col <= k_screen_width; ++col) {
      line += attr_letter(screen_cell(col, row).attr);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> cells_of(const std::string& utf8_line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < utf8_line.size();) {
    size_t n = 1;
    // Bytes of the form 10xxxxxx continue a character: the 5 bytes of "a│b" give 3 cells.
    while (i + n < utf8_line.size() &&
           (static_cast<unsigned char>(utf8_line[i + n]) & 0xC0) == 0x80) {
      ++n;
    }
    cells.push_back(utf8_line.substr(i, n));
    i += n;
  }
  return cells;
}

bool is_text_cell(int col, int row, int rows) {
  bool activity = row >= 3 && row <= 9 && col >= 2 && col <= 39;
  bool history = row >= 12 && row <= 14 && col >= 2 && col <= 60;
  // This range and the status field follow the screen height: at 25 rows the capture ends on row
  // 23 and the status field is on row 24, at 50 rows they are 48 and 49.
  bool capture = row >= 17 && row <= rows - 2 && col >= 2 && col <= 79;
  bool status = row == rows - 1 && col >= 3 && col <= 78;
  bool kinds = row >= 4 && row <= 8 &&
               ((col >= 47 && col <= 50) || (col >= 57 && col <= 60) || (col >= 66 && col <= 69) ||
                (col >= 75 && col <= 78));
  bool totals = row >= 11 && row <= 14 && col >= 73 && col <= 79;
  return activity || history || capture || status || kinds || totals;
}

std::vector<std::string> frame_differences(const std::vector<std::string>& screen,
                                           const std::vector<std::string>& golden_lines) {
  std::vector<std::string> out;
  // The golden rows set the extent, so extra rows or columns of the screen are not compared.
  int rows = static_cast<int>(golden_lines.size());
  for (int row = 1; row <= rows; ++row) {
    std::vector<std::string> want = cells_of(golden_lines[static_cast<size_t>(row - 1)]);
    // Stays empty for a row that the screen lacks, so each frame cell there that is not a blank is
    // reported.
    std::vector<std::string> have;
    if (row <= static_cast<int>(screen.size())) {
      have = cells_of(screen[static_cast<size_t>(row - 1)]);
    }
    for (int col = 1; col <= static_cast<int>(want.size()); ++col) {
      if (is_text_cell(col, row, rows)) {
        continue;
      }
      std::string got =
          col <= static_cast<int>(have.size()) ? have[static_cast<size_t>(col - 1)] : "";
      // A terminal's capture drops blanks at the end of a row.
      if (got.empty() && want[static_cast<size_t>(col - 1)] == " ") {
        continue;
      }
      if (got != want[static_cast<size_t>(col - 1)]) {
        out.push_back("row " + std::to_string(row) + " col " + std::to_string(col) + ": '" + got +
                      "' instead of '" + want[static_cast<size_t>(col - 1)] + "'");
      }
    }
  }
  return out;
}

std::string cells_text(const std::string& utf8_line, int first_col, int last_col) {
  std::vector<std::string> cells = cells_of(utf8_line);
  std::string text;
  // Stops at the end of a short row, so the result may hold fewer characters than asked for.
  for (int col = first_col; col <= last_col && col <= static_cast<int>(cells.size()); ++col) {
    text += cells[static_cast<size_t>(col - 1)];
  }
  return text;
}

}  // namespace screen_check
