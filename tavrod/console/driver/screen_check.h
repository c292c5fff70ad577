// Test helpers: the status screen's golden texts and comparisons of a
// screen (the model, or a terminal's contents) against them. Shared by the
// console tests and the end-to-end tests of the program.
#pragma once

#include <string>
#include <vector>

namespace screen_check {

/// The lines of a file of tavrod/console/testdata ("status_25.txt").
std::vector<std::string> golden(const std::string& name);

/// The model's rows as UTF-8, and as attribute letters (legend in
/// attr_letter).
std::vector<std::string> model_text();
std::vector<std::string> model_attrs();
/// T black on grey, A the Current Activity box, S Statistics and totals,
/// H File History, E Executable History, and the hex value for others.
std::string attr_letter(int attr);

/// One string per character of a UTF-8 line.
std::vector<std::string> cells_of(const std::string& utf8_line);

/// True for the cells that the run writes into: the insides of areas 1
/// and 2 and of the capture area, the status field and the counters.
/// `col` and `row` count from 1 on a screen of `rows` rows.
bool is_text_cell(int col, int row, int rows);

/// Differences between a screen and the golden frame, outside the text
/// cells, one line each ("row 3 col 1: 'x' instead of '│'"); empty when
/// the frame is right. Rows and columns beyond `screen` are missing.
std::vector<std::string> frame_differences(const std::vector<std::string>& screen,
                                           const std::vector<std::string>& golden_lines);

/// The text of one row between two columns (from 1, inclusive).
std::string cells_text(const std::string& utf8_line, int first_col, int last_col);

}  // namespace screen_check
