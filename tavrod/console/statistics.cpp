#include <cstdio>

#include "tavrod/config/archive_type.h"
#include "tavrod/console/console_output.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/status_layout.h"
#include "tavrod/console/status_screen.h"

namespace {

// Each kind's counter stands right after its label in the Statistics box.
struct KindCounter {
  int kind;
  int col;
  int row;
};

const KindCounter k_kind_counters[] = {
    {k_kind_arc, 47, 4}, {k_kind_arc_plus, 57, 4}, {k_kind_arj, 66, 4}, {k_kind_cod, 75, 4},
    {k_kind_dwc, 47, 5}, {k_kind_gif, 57, 5},      {k_kind_ha, 66, 5},  {k_kind_hap, 75, 5},
    {k_kind_hpk, 47, 6}, {k_kind_hyp, 57, 6},      {k_kind_jpg, 66, 6}, {k_kind_lha, 75, 6},
    {k_kind_pak, 47, 7}, {k_kind_pcx, 57, 7},      {k_kind_rar, 66, 7}, {k_kind_sqz, 75, 7},
    {k_kind_uc2, 47, 8}, {k_kind_zip, 57, 8},      {k_kind_zoo, 66, 8}, {k_kind_unknown, 75, 8},
};

const int k_totals_col = 73;

void put_text(int col, int row, const char* text) {
  con_gotoxy(col, row);
  con_cputs(text);
}

/// What each counter showed when last drawn (-1: not drawn on this
/// screen); a counter is drawn again only when its value changed.
struct Shown {
  bool valid = false;
  long files = -1;
  long viruses = -1;
  long missing = -1;
  long bad = -1;
  long kinds[k_kind_count] = {};
};

Shown g_shown;

/// Draws `value` with `format` at (col, row) unless it stands there already.
bool draw_counter(long* shown, long value, const char* format, int col, int row) {
  if (*shown == value) {
    return false;
  }
  *shown = value;
  char text[32];
  snprintf(text, sizeof text, format, value);
  put_text(col, row, text);
  return true;
}

}  // namespace

void statistics_forget() { g_shown = Shown(); }

void show_statistics() {
  // Drawn twice for every upload, mostly with one counter changed or none.
  if (!g_shown.valid) {
    paint_title_bar();
    g_shown.valid = true;
    for (long& k : g_shown.kinds) {
      k = -1;
    }
  }
  con_textcolor(k_light_cyan);
  con_textbackground(k_cyan);
  bool drawn = draw_counter(&g_shown.files, g_run_stats.files_processed, "%-4ld", k_totals_col, 11);
  drawn |= draw_counter(&g_shown.viruses, g_run_stats.viruses_found, "%-3ld", k_totals_col, 13);
  drawn |= draw_counter(&g_shown.missing, g_run_stats.missing_files, "%-3ld", k_totals_col, 12);
  drawn |= draw_counter(&g_shown.bad, g_run_stats.bad_archives, "%-3ld", k_totals_col, 14);
  for (const KindCounter& counter : k_kind_counters) {
    drawn |= draw_counter(&g_shown.kinds[counter.kind], g_run_stats.kind_counts[counter.kind],
                          "%4ld", counter.col, counter.row);
  }
  if (drawn) {
    console_draw_now();
  }
}
