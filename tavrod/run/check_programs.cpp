// Every program the configuration would start: where the program search
// finds it, and for the scanner whether it runs at all (a scanner without
// its signature database fails on an empty directory too).
#include <cstdio>
#include <string>
#include <vector>

#include "tavrod/config/archive_type.h"
#include "tavrod/config/config.h"
#include "tavrod/console/program_tail.h"
#include "tavrod/dos/program_search.h"
#include "tavrod/dos/tree.h"
#include "tavrod/run/check_report.h"
#include "tavrod/tools/launcher.h"
#include "tavrod/tools/scan_command.h"

namespace {

/// The program a setting starts, or "" for none (the unknown and image kinds).
std::string program_of(const std::string& setting) {
  std::vector<std::string> words = split_command(setting);
  return words.empty() ? "" : words[0];
}

/// One line; true when the program is found.
bool check_found(CheckReport* report, const std::string& what, const std::string& program,
                 Verdict missing, const std::string& missing_note) {
  std::string found = dos::find_program(program);
  if (found.empty()) {
    std::string why = dos::program_not_runnable(program);
    check_line(report, missing, what + " " + program + ": " + (why.empty() ? "not found" : why) + missing_note);
    return false;
  }
  dos::StartLook look = dos::look_at_program(found);
  if (!look.problem.empty()) {
    // Found, but its start would fail (or may): as a missing one when sure.
    check_line(report, look.sure ? missing : Verdict::warning,
               what + " " + program + ": " + found + ": " + look.problem + (look.sure ? missing_note : ""));
    return !look.sure;
  }
  check_line(report, Verdict::ok, what + " " + program + ": " + found);
  return true;
}

/// The scanner on an empty directory of its own, as a run starts it.
void check_scanner_runs(CheckReport* report, const std::string& program) {
  std::string what = "Scanner " + program + " on an empty directory: ";
  std::string dir = dos::make_scratch_dir();
  if (dir.empty()) {
    check_line(report, Verdict::warning, what + "no directory could be made for the test");
    return;
  }
  int verdict = scan_work_dir(dir + "/");
  bool timed_out = program_timed_out();
  dos::remove_tree(dir);
  if (verdict == 0) {
    check_line(report, Verdict::ok, what + "clean (exit code 0)");
    return;
  }
  if (timed_out) {
    check_line(report, Verdict::problem,
               what + "still running after " + std::to_string(g_config.ProgramTimeout) +
                   " s (PROGRAM TIMEOUT): a run would abort");
  } else if (verdict == 1) {
    check_line(report, Verdict::problem, what + "reports an infection: every upload would be rejected");
  } else {
    check_line(report, Verdict::problem,
               what + "exit code " + std::to_string(scan_exit_status) + ": a run would abort");
  }
  for (const std::string& line : program_tail_lines()) {
    printf("    %s\n", line.c_str());
  }
}

}  // namespace

void check_programs(CheckReport* report) {
  for (int kind = 1; kind < k_kind_count; ++kind) {
    std::string program = program_of(g_config.UnpackUtil[kind]);
    if (!program.empty() && !is_image_kind(kind)) {
      check_found(report, kind_name(kind) + " unpacker", program, Verdict::warning,
                  ": such uploads stay listed");
    }
  }
  if (g_config.RepackEnabled) {
    std::string program = program_of(g_config.PackUtil[g_config.RepackType]);
    if (!program.empty()) {
      check_found(report, kind_name(g_config.RepackType) + " packer (REPACK)", program,
                  Verdict::warning, ": uploads keep their form");
    }
  }
  if (!g_config.NoScan) {
    std::string program = program_of(g_config.ScanUtil);
    if (check_found(report, "Scanner", program, Verdict::problem, ": a run would abort")) {
      check_scanner_runs(report, program);
    }
  }
  if (!g_config.NoImages) {
    check_found(report, "Image utility", program_of(g_config.ImageUtil), Verdict::problem,
                ": a run would abort at the first image");
  }
}
