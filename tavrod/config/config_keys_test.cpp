/*
 * Feeds configuration text to the reader and compares both what it reports and the settings it
 * leaves. The table-driven tests hand their cases to run_cases, which puts each one behind the
 * same complete base, reads it through a ConfigDir and checks output and exit status. A probe
 * turns the settings of interest into a short text that is expected in the output right after the
 * header. The base takes four lines, so a case's own first line is reported as 005.
 */
#include "tavrod/config/config_keys.h"

#include <gtest/gtest.h>

#include "tavrod/config/config_test_runner.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"

namespace {

using config_test::ConfigDir;
using config_test::k_base_lines;
using config_test::k_header;

/// `lines` follow the complete base (line 005 on), so that they have the
/// last word. A case with no `out` must read cleanly, and then `probe` shows
/// the settings it made; a case with `out` ends with status 2.
struct KeyCase {
  std::string lines;
  std::string out;
  // The error cases leave this empty, as their settings are not compared.
  std::function<std::string()> probe = {};
  std::string settings = {};
};

// All cases of a test share one ConfigDir, so a directory made for one case may still be there for
// the next.
void run_cases(ConfigDir* d, const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    // The last line break is added here, so a case writes breaks only between its own lines. An
    // empty case adds one empty line, which matches no key and so shows the base's own settings.
    config_test::ConfigRun r = d->read(k_base_lines + c.lines + "\r\n", c.probe);
    if (c.out.empty()) {
      EXPECT_EQ(k_header + c.settings, r.out) << c.lines;
      EXPECT_EQ(0, r.status) << c.lines;
    } else {
      // The whole output is compared, so an additional message fails the case just as a missing
      // one does.
      EXPECT_EQ(k_header + c.out, r.out) << c.lines;
      EXPECT_EQ(2, r.status) << c.lines;
    }
  }
}

// A bool converts to int here, so flags print as 1 or 0.
std::string num(int n) { return std::to_string(n); }

// find_config_key takes the first entry that begins the line. If one key began another and stood
// before it, the longer key could never be reached; with no such pair, the table's order cannot
// change a match.
TEST(ConfigKeys, NoKeyBeginsAnother) {
  for (const ConfigKey& a : k_config_key_table) {
    // The lookup compares the upper-cased first letter of the line with the key's own, so a key in
    // lower case would never be found.
    EXPECT_EQ(a.key, dos::upper_case(a.key));
    for (const ConfigKey& b : k_config_key_table) {
      // Entries are told apart by address, not by text, so two entries with the same key text
      // still fail.
      if (&a != &b) {
        EXPECT_FALSE(dos::starts_with_no_case(b.key, a.key)) << a.key << " begins " << b.key;
      }
    }
  }
}

// The key must stand in the first column but needs no separator after it: the six letters of
// NOSCAN begin "NoScanner please", whereas the semicolon in front of ;NOSCAN leaves the flag at 0.
TEST(ConfigKeys, KeysWithoutCaseOrSeparator) {
  ConfigDir d;
  auto no_scan = [] { return num(g_config.NoScan); };
  run_cases(&d, {
                    {"NOSCAN", "", no_scan, "1"},
                    {"noscan", "", no_scan, "1"},
                    {"NoScanner please", "", no_scan, "1"},
                    {";NOSCAN", "", no_scan, "0"},
                });
}

TEST(ConfigKeys, WordValues) {
  ConfigDir d;
  auto mode = [] { return num(g_config.ProcessMode); };
  // Two flag digits, then the seconds: "10 30" means waiting is on, LockOff is not set and the
  // wait is 30 seconds.
  auto lock = [] {
    return num(g_config.LockWait) + num(g_config.LockOff) + " " + num(g_config.LockWaitSeconds);
  };
  auto level = [] { return num(g_config.LogLevel); };
  // Later lines act on what earlier ones left. LOCK ABORT clears the wait flag but keeps the
  // seconds ("00 9") and an earlier LOCK OFF ("01 3"). A number too large for the short field is
  // expected as 32767, its largest value, and not wrapped round.
  run_cases(&d,
            {
                {"", "", mode, "0"},
                {"PROCESSMODE Invisible", "", mode, "1"},
                {"PROCESSMODE invisible", "", mode, "1"},
                {"PROCESSMODE 1st", "", mode, "1"},
                {"PROCESSMODE 1\r\nPROCESSMODE move", "", mode, "0"},
                {"PROCESSMODE 2", "[005] Error: ProcessMode must be \"Invisible\" or \"Move\".\n"},
                {"PROCESSMODE", "[005] Error: ProcessMode must be \"Invisible\" or \"Move\".\n"},
                {"LOCK WAIT 30", "", lock, "10 30"},
                {"LOCK WAIT", "", lock, "10 0"},
                {"lock waiting 5", "", lock, "10 0"},
                {"LOCK WAIT\t-5x", "", lock, "10 -5"},
                {"LOCK WAIT 99999999999", "", lock, "10 32767"},
                {"LOCK WAIT 9\r\nLOCK ABORT", "", lock, "00 9"},
                {"LOCK OFF\r\nLOCK WAIT 3\r\nLOCK ABORT", "", lock, "01 3"},
                {"LOCK NEVER", "[005] Error: LOCK NEVER\n"},
                {"LOCK", "[005] Error: LOCK\n"},
                {"LOGLEVEL VERBOSE", "", level, "1"},
                {"LOGLEVEL verbose\r\nLOGLEVEL Beta", "", level, "0"},
                {"LOGLEVEL LOUD", "[005] Error: LOGLEVEL LOUD\n"},
            });
}

TEST(ConfigKeys, Repack) {
  ConfigDir d;
  // The second number is the ArchiveType value, so "1 15" is repacking enabled with k_kind_zip.
  auto repack = [] { return num(g_config.RepackEnabled) + " " + num(g_config.RepackType); };
  // Two kinds of refusal are told apart: LHA and ZOO are expected with "(Invalid Repack Type)",
  // the others with the bare line. The name must match as a whole, so both ZIP2 and ZIP with a
  // blank after it are refused, though its case does not matter.
  run_cases(&d, {
                    {"", "", repack, "0 0"},
                    {"REPACK zip", "", repack, "1 15"},
                    {"REPACK ARC+", "", repack, "1 2"},
                    {"REPACK Arj", "", repack, "1 3"},
                    {"REPACK LHA", "[005] Error: REPACK LHA (Invalid Repack Type)\n"},
                    {"REPACK ZOO", "[005] Error: REPACK ZOO (Invalid Repack Type)\n"},
                    {"REPACK RAR", "[005] Error: REPACK RAR\n"},
                    {"REPACK ZIP2", "[005] Error: REPACK ZIP2\n"},
                    {"REPACK ZIP ", "[005] Error: REPACK ZIP \n"},
                    {"REPACK ???", "[005] Error: REPACK ???\n"},
                    {"REPACK GIF", "[005] Error: REPACK GIF\n"},
                    {"REPACK", "[005] Error: REPACK\n"},
                });
}

TEST(ConfigKeys, Areas) {
  ConfigDir d;
  // A plain file where a path needs a directory: C:\AFILE\FILES.BBS can neither be found as an
  // area nor have its directory made.
  testing_support::write_file(d.dir / "AFILE", "x");
  auto upload = [] { return g_config.UploadArea; };
  // The last digit shows whether the directory is there after reading, since MOVEAREA may create
  // it.
  auto move = [] {
    return g_config.MoveArea + " " + num(g_config.MoveAreaAtBegin) + " " +
           num(dos::is_directory("C:\\MV"));
  };
  auto bad = [] { return g_config.BadArcArea + " " + num(dos::is_directory("C:\\BAD")); };
  // UPLOADAREA never creates a directory, so this case reads cleanly only because "up" already
  // exists below d.dir.
  std::string host_list = d.dir / "up/files.bbs";
  // A missing directory is made only when its parent exists, so C:\BAD succeeds and C:\NO\SUCH
  // does not. A wrong second word does not stop the directory check, hence the two messages for
  // "Middle of it". A MOVEAREA line without a second word leaves MoveAreaAtBegin as an earlier
  // line set it, which is why the last MOVEAREA case still ends in "1 1".
  run_cases(&d,
            {
                {"UPLOADAREA C:\\NOPE\\FILES.BBS", "[005] Error: UploadArea does not exist!\n"},
                {"UPLOADAREA Q:\\UP\\FILES.BBS", "[005] Error: UploadArea does not exist!\n"},
                {"UPLOADAREA C:\\AFILE\\FILES.BBS", "[005] Error: UploadArea does not exist!\n"},
                {"BADARCAREA C:\\NO\\SUCH\\FILES.BBS",
                 "[005] Error: BadArcArea does not exist and cannot be created!\n"},
                {"BADARCAREA Q:\\BAD\\FILES.BBS",
                 "[005] Error: BadArcArea does not exist and cannot be created!\n"},
                {"INFECTEDAREA C:\\AFILE\\FILES.BBS",
                 "[005] Error: InfectedArea does not exist and cannot be created!\n"},
                {"MOVEAREA C:\\X\\Y\\FILES.BBS Middle of it",
                 "[005] Error: Unknown parameter {Middle of it}.  Should be Beginning or End.\n"
                 "[005] Error: MoveArea does not exist and cannot be created!\n"},
                {"BADARCAREA C:\\BAD\\FILES.BBS Begin",
                 "[005] Error: Unknown parameter {Begin}.  BADARCAREA takes a list's path only.\n"},
                {"INFECTEDAREA C:\\INF\\FILES.BBS End",
                 "[005] Error: Unknown parameter {End}.  INFECTEDAREA takes a list's path only.\n"},
                {"BADARCAREA c:\\bad\\files.bbs", "", bad, "C:\\BAD\\FILES.BBS 1"},
                {"MOVEAREA c:\\mv\\files.bbs\tBeginning", "", move, "C:\\MV\\FILES.BBS 1 1"},
                {"MOVEAREA C:\\MV\\FILES.BBS BEGIN\r\nMOVEAREA C:\\MV\\FILES.BBS end", "", move,
                 "C:\\MV\\FILES.BBS 0 1"},
                {"MOVEAREA C:\\MV\\FILES.BBS begin\r\nMOVEAREA C:\\MV\\FILES.BBS  ", "", move,
                 "C:\\MV\\FILES.BBS 1 1"},
                {"UPLOADAREA c:\\up\\files.bbs", "", upload, "C:\\UP\\FILES.BBS"},
                // A host path keeps its case: upper-cased it would name another file.
                {"UPLOADAREA " + host_list, "", upload, host_list},
            });
}

TEST(ConfigKeys, WorkPath) {
  ConfigDir d;
  auto work = [] { return g_config.WorkPath + "|" + g_config.WorkPrefix; };
  // Each pair holds the value as written, then WorkPath and WorkPrefix joined by a bar. The prefix
  // ends in exactly one separator, and a host path gets a slash where a DOS path gets a backslash.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\WORK", "C:\\WORK|C:\\WORK\\"},
      {"c:\\work\\ \t", "C:\\WORK|C:\\WORK\\"},
      // A root keeps its separator (D: has no host directory here, so no
      // work directory could be made there: only the reading is seen).
      {"D:\\", "D:\\|D:\\"},
      {"D:", "D:|D:\\"},
      {"/var/tmp/Work/", "/var/tmp/Work|/var/tmp/Work/"},
      {"work dir", "work dir|work dir\\"},
  };
  // This loop does not use run_cases because the exit status is left unchecked: a path may be read
  // correctly and still be unusable as a work directory.
  for (const auto& c : cases) {
    config_test::ConfigRun r =
        d.read(std::string(k_base_lines) + "WORKPATH " + c.first + "\r\n", work);
    EXPECT_EQ(std::string(k_header) + c.second, r.out) << c.first;
  }
}

TEST(ConfigKeys, Remap) {
  ConfigDir d;
  // The arrays hold 26 letters with no room for a terminator, so RemapCount must give the length
  // of each string.
  auto pairs = [] {
    return std::string(g_config.RemapFrom, g_config.RemapCount) + "-" +
           std::string(g_config.RemapTo, g_config.RemapCount);
  };
  // One pair more than the arrays can hold. The first line is 005, so the 27th is 5 + 26 = 031,
  // and its letter has come round to A again (26 % 26 = 0).
  std::string many;
  for (int i = 0; i < 27; ++i) {
    many += std::string("REMAP ") + static_cast<char>('A' + i % 26) + " Z\r\n";
  }
  // Only the first letter of each word counts, so "DRIVE EXTRA" adds a second D to E pair:
  // repeated pairs are kept, not merged. The substr drops the last line break because run_cases
  // adds one.
  run_cases(&d, {
                    {"REMAP d e", "", pairs, "D-E"},
                    {"REMAP D: E:\r\nREMAP DRIVE EXTRA", "", pairs, "DD-EE"},
                    {"REMAP 1 E", "[005] Invalid Drive1: REMAP 1 E {1,E}\n"},
                    {"REMAP D 2", "[005] Invalid Drive2: REMAP D 2 {D,2}\n"},
                    {"REMAP D", "[005] Invalid Drive2: REMAP D {D,}\n"},
                    {"REMAP", "[005] Invalid Drive1: REMAP {,}\n"},
                    {many.substr(0, many.size() - 2), "[031] Error: REMAP A Z\n"},
                });
}

TEST(ConfigKeys, ProgramsAndDefaults) {
  ConfigDir d;
  auto zip = [] { return g_config.UnpackUtil[k_kind_zip] + "|" + g_config.PackUtil[k_kind_zip]; };
  auto arj = [] { return g_config.UnpackUtil[k_kind_arj] + "|" + g_config.PackUtil[k_kind_arj]; };
  auto tools = [] { return g_config.ScanUtil + "|" + g_config.ImageUtil; };
  // SortMode is derived from two separate flags: -1 for neither, 0 for SORT, 1 for KILL_DUPES and
  // 2 for both, in whichever order the keys come.
  auto sort = [] { return num(g_config.SortMode); };
  auto gif = [] {
    return num(g_config.AddGifComment) + num(g_config.RemoveGifComment) + " " +
           g_config.GifCommentFile;
  };
  // A key with an empty value brings the default back, even after an earlier line had set a
  // program: ARJ_UTIL alone ends as ARJ.EXE in both slots. Blanks inside a value are kept, as in
  // "unzip  -q".
  run_cases(
      &d, {
              {"", "", zip, "PKUNZIP.EXE|PKZIP.EXE"},
              {"ZIP_UNPACK_UTIL C:\\UTIL\\PKUNZIP.EXE", "", zip, "C:\\UTIL\\PKUNZIP.EXE|PKZIP.EXE"},
              {"ZIP_UNPACK_UTIL unzip  -q", "", zip, "unzip  -q|PKZIP.EXE"},
              {"ARJ_UTIL C:\\ARJ\\ARJ.EXE", "", arj, "C:\\ARJ\\ARJ.EXE|C:\\ARJ\\ARJ.EXE"},
              {"ARJ_UTIL C:\\ARJ\\ARJ.EXE\r\nARJ_UTIL", "", arj, "ARJ.EXE|ARJ.EXE"},
              {"", "", tools, "SCAN.EXE|KESTRIVO.EXE"},
              {"SCAN_UTIL A.EXE\r\nSCAN_UTIL b.exe\r\nIMAGE_UTIL kestrivo", "", tools,
               "b.exe|kestrivo"},
              {"SCAN_UTIL A.EXE\r\nSCAN_UTIL", "", tools, "SCAN.EXE|KESTRIVO.EXE"},
              {"", "", sort, "-1"},
              {"SORT", "", sort, "0"},
              {"KILL_DUPES", "", sort, "1"},
              {"KILL_DUPES\r\nSORT", "", sort, "2"},
              {"ADD_GIF_COMMENT gif.txt\r\nREMOVE_GIF_COMMENT", "", gif, "01 gif.txt"},
              {"REMOVE_GIF_COMMENT\r\nADD_GIF_COMMENT C:\\Gif.txt", "", gif, "10 C:\\Gif.txt"},
          });
}

// Every key of the table in a form it accepts: nothing is reported, and
// each setting lands in its field.
TEST(ConfigKeys, EveryKeyAccepted) {
  ConfigDir d;
  // The upload, move and work paths in the expected text come from the base lines, not from the
  // lines added here.
  std::string text = std::string(k_base_lines) +
                     "LOCK WAIT 4\r\nREPACK ARJ\r\n"
                     "ARC_UNPACK_UTIL au\r\nARC+_PACK_UTIL p2\r\nARC+_UNPACK_UTIL u2\r\n"
                     "ARJ_UTIL j\r\nDWC_UTIL dw\r\nHA_UTIL ha\r\nHAP_PACK_UTIL hp\r\n"
                     "HAP_UNPACK_UTIL hu\r\nHPK_UTIL hk\r\nHYP_UTIL hy\r\nLHA_UTIL lh\r\n"
                     "PAK_UTIL pa\r\nSQZ_UTIL sq\r\nZIP_PACK_UTIL zp\r\nZIP_UNPACK_UTIL zu\r\n"
                     "ZOO_UTIL zo\r\nSCAN_UTIL sc\r\nLOGFILE c:\\log\\tavrod.log\r\n"
                     "ADDSIZEDATE\r\nCODEC_UTIL co\r\nUC2_UTIL uc\r\n"
                     "BADARCAREA C:\\BAD\\FILES.BBS\r\nINFECTEDAREA C:\\INF\\FILES.BBS\r\n"
                     "NOSCAN\r\nARC_PACK_UTIL ap\r\nCOMMENTFILE c:\\zip.cmt\r\nREMAP D E\r\n"
                     "LOGLEVEL VERBOSE\r\nUSEDIZ\r\nSTRIPCOMMENT\r\nSTRIPPATH\r\nSCAN_2+\r\n"
                     "RAR_UTIL ra\r\nSORT\r\nKILL_DUPES\r\nIMAGE_UTIL im\r\nADDIMAGEINFO\r\n"
                     "NO_IMAGES\r\nADD_GIF_COMMENT g.txt\r\n";
  auto all = [] {
    const Config& c = g_config;
    std::string s;
    // Unpack program first, then pack, in the order of the kinds. Kinds that no key sets keep the
    // single blank of ArchiverTable, so the unknown kind prints as a slash between two blanks.
    for (int k = 0; k < k_kind_count; ++k) {
      s += c.UnpackUtil[k] + "/" + c.PackUtil[k] + " ";
    }
    s += "| " + c.UploadArea + " " + c.MoveArea + " " + c.BadArcArea + " " + c.InfectedArea + " " +
         c.WorkPath + " " + c.WorkPrefix + " " + c.LogFile + " " + c.CommentFile + " " +
         c.ScanUtil + " " + c.ImageUtil + " " + c.GifCommentFile + " " + c.RemapFrom[0] +
         c.RemapTo[0] + " ";
    // One digit for each flag, in this order. The expected zeros are LockOff, RemoveGifComment and
    // MoveAreaAtBegin, so a key that set a neighbouring field would show up at its position.
    for (bool f : {c.LockWait, c.LockOff, c.RepackEnabled, c.AddSizeDate, c.NoScan, c.UseDiz,
                   c.StripComment, c.StripPath, c.Scan2Plus, c.AddImageInfo, c.NoImages,
                   c.AddGifComment, c.RemoveGifComment, c.MoveAreaAtBegin}) {
      s += f ? "1" : "0";
    }
    // The numbers run together without separators: 4 seconds, kind 3 (ARJ), level 1, mode 0, sort
    // mode 2 and one remap pair give 431021.
    return s + " " + num(c.LockWaitSeconds) + num(c.RepackType) + num(c.LogLevel) +
           num(c.ProcessMode) + num(c.SortMode) + num(c.RemapCount);
  };
  config_test::ConfigRun r = d.read(text, all);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string(k_header) +
                " /  au/ap u2/p2 j/j dw/dw  /  ha/ha hu/hp hk/hk hy/hy  /  lh/lh pa/pa  /  "
                "sq/sq zu/zp zo/zo co/co uc/uc ra/ra "
                "| C:\\UP\\FILES.BBS C:\\MOVE\\FILES.BBS C:\\BAD\\FILES.BBS C:\\INF\\FILES.BBS "
                "C:\\WORK C:\\WORK\\ C:\\LOG\\TAVROD.LOG C:\\ZIP.CMT sc im g.txt DE "
                "10111111111100 43102"
                "1",
            r.out);
}

}  // namespace
