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

/// What the counters showed when last drawn; a new screen draws them all.
struct Shown {
  bool valid = false;
  long files = 0;
  int viruses = 0;
  int missing = 0;
  int bad = 0;
  int kinds[k_kind_count] = {};
};

Shown g_shown;

bool unchanged_since_shown() {
  const RunStats& r = g_run_stats;
  bool same = g_shown.valid && g_shown.files == r.files_processed &&
              g_shown.viruses == r.viruses_found && g_shown.missing == r.missing_files &&
              g_shown.bad == r.bad_archives;
  for (int k = 0; same && k < k_kind_count; ++k) {
    same = g_shown.kinds[k] == r.kind_counts[k];
  }
  return same;
}

void note_shown() {
  const RunStats& r = g_run_stats;
  g_shown.valid = true;
  g_shown.files = r.files_processed;
  g_shown.viruses = r.viruses_found;
  g_shown.missing = r.missing_files;
  g_shown.bad = r.bad_archives;
  for (int k = 0; k < k_kind_count; ++k) {
    g_shown.kinds[k] = r.kind_counts[k];
  }
}

}  // namespace

void statistics_forget() { g_shown.valid = false; }

void show_statistics() {
  // Drawn twice for every upload, mostly with nothing new to show.
  if (unchanged_since_shown()) {
    return;
  }
  note_shown();
  paint_title_bar();
  con_textcolor(k_light_cyan);
  con_textbackground(k_cyan);
  char text[32];
  snprintf(text, sizeof text, "%-4ld", g_run_stats.files_processed);
  put_text(k_totals_col, 11, text);
  snprintf(text, sizeof text, "%-3d", g_run_stats.viruses_found);
  put_text(k_totals_col, 13, text);
  snprintf(text, sizeof text, "%-3d", g_run_stats.missing_files);
  put_text(k_totals_col, 12, text);
  snprintf(text, sizeof text, "%-3d", g_run_stats.bad_archives);
  put_text(k_totals_col, 14, text);
  for (const KindCounter& counter : k_kind_counters) {
    snprintf(text, sizeof text, "%4d", g_run_stats.kind_counts[counter.kind]);
    put_text(counter.col, counter.row, text);
  }
  console_draw_now();
}
