// Undo through the backups: what diff finds between two jobs and how it says it, which backup
// restore takes, what it refuses, and that a restore puts back exactly the bytes a patch
// changed, in the same file, or nothing at all.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/job_diff.h"
#include "app/cmd_restore.h"
#include "output/naming.h"
#include "output/restore.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "slice/goo_gate.h"
#include "slice/goo_layout.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ProcessResult;
using testing::TempDir;

// Runs the built command-line program, whose path comes from LUMASKOP_CLI_PATH, with args after
// the program path, and returns the exit code and the out and err texts that run_process collects.
ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args);
}

// Three layers with distinct values and sound images; speeds and the waits hold usable values.
GooFixture base_job() {
  GooFixture f;
  // Three layers, each with an exposure of 2.5 s; the diff expectations later print this as
  // "2.50".
  f.layers = testing::uniform_layers(3, 2.5f);
  f.layers[0].exposure = 35;
  for (std::size_t i = 0; i < f.layers.size(); ++i) {
    // Each image has 16 pixels of value 0 followed by 8 pixels of value 40*i, for 24 pixels = 6 x
    // 4. This gives layer 0 the value 0, layer 1 the value 40 and layer 2 the value 80, so every
    // image is different.
    f.layers[i].runs = testing::encode_runs({{16, 0}, {8, static_cast<std::uint8_t>(40 * i)}});
  }
  f.width = 6;
  f.height = 4;
  return f;
}

// The job's bytes with its layer records' speeds, distances and waits set to plain values.
Bytes job_bytes(const GooFixture& f) {
  Bytes b = f.bytes();
  for (std::size_t k = 0; k < f.layers.size(); ++k) {
    const auto r = static_cast<std::size_t>(f.record_offset(k));
    // Sets every speed to 120, every distance to 5 and every time other than exposure and off time
    // to 0.5, so the diff tests have known old values such as "120.00".
    for (const LayerFieldInfo& info : kLayerFields) {
      if (info.kind == FieldKind::speed) testing::put_f32_be(b, r + info.record_offset, 120.0f);
      if (info.kind == FieldKind::distance) testing::put_f32_be(b, r + info.record_offset, 5.0f);
      if (info.kind == FieldKind::time && info.field != LayerField::exposure &&
          info.field != LayerField::off_time) {
        testing::put_f32_be(b, r + info.record_offset, 0.5f);
      }
    }
    // Pause flag and pause Z.
    testing::put_u16_be(b, r, 0);
    testing::put_f32_be(b, r + 2, 0.0f);
  }
  for (const HeaderValueSpot& s : writable_header_values()) {
    // Header values of the field format become 100; this is the "100.00" in the bottom-wait row of
    // the Diff test.
    if (s.format == HeaderValueFormat::field) testing::put_f32_be(b, s.pos, 100.0f);
  }
  return b;
}

// The differences between two jobs' bytes, compared from files.
std::vector<Difference> differences(const Bytes& a, const Bytes& b) {
  // CompareJobs takes paths, so both byte images are first written to a fresh temporary folder.
  TempDir dir;
  testing::write_file(dir.file("a.goo"), a);
  testing::write_file(dir.file("b.goo"), b);
  testing::ScriptedWindow window;
  const JobComparison c = CompareJobs(window, dir.file("a.goo"), platform::ReadSharing::shared,
                                      dir.file("b.goo"), platform::ReadSharing::shared);
  // Expecting the compared status and an empty message list makes any read or format error fail
  // the calling test, rather than showing up as a short list of differences.
  EXPECT_EQ(c.status, CompareStatus::compared);
  EXPECT_TRUE(window.messages.empty());
  return c.diff.differences;
}

// Produces one line per difference and then the total line, so the total line is always the last
// element.
std::vector<std::string> lines_of(const std::vector<Difference>& diff) {
  std::vector<std::string> lines;
  for (const Difference& d : diff) lines.push_back(difference_line(d));
  lines.push_back(diff_total_line(diff));
  return lines;
}

using Lines = std::vector<std::string>;

TEST(Diff, SaysEachDifferenceInItsWordsAndCountsThem) {
  const GooFixture f = base_job();
  const Bytes a = job_bytes(f);
  const auto rec = [&](std::size_t k) { return static_cast<std::size_t>(f.record_offset(k)); };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    Lines want;
  };
  // The expected lines come in their output order; each total line counts header, layer and image
  // differences separately.
  const std::vector<Case> cases = {
      {"equal", [](Bytes&) {}, {"Gleich."}},
      {"bottom exposure",
       [](Bytes& b) { testing::put_f32_be(b, goo::kBottomExposure, 20.0f); },
       {"Header: Bottom-Belichtung: 35.00 s -> 20.00 s",
        "1 Unterschied (Header: 1, Schichten: 0, Bilder: 0)."}},
      {"print time, advance mode and transitions",
       [](Bytes& b) {
         testing::put_u32_be(b, goo::kPrintTime, 3990);
         testing::put_u8(b, goo::kAdvanceMode, 1);
         testing::put_u16_be(b, goo::kTransitionLayers, 0);
       },
       {"Header: Advance-Mode: 0 -> 1", "Header: Druckzeit laut Header: 4000 s -> 3990 s",
        "Header: Transition Layers: 5 -> 0",
        "3 Unterschiede (Header: 3, Schichten: 0, Bilder: 0)."}},
      {"PWM and delay mode",
       [](Bytes& b) {
         testing::put_u16_be(b, goo::kPwm, 200);
         testing::put_u8(b, goo::kDelayMode, 1);
       },
       {"Header: Belichtungsverzoegerung dynamisch: 0 -> 1",
        "Header: Light-PWM (normal): 255 -> 200",
        "2 Unterschiede (Header: 2, Schichten: 0, Bilder: 0)."}},
      {"a wait's bottom value",
       [](Bytes& b) { testing::put_f32_be(b, goo::kBottomWaitAfterLift, 2.25f); },
       {"Header: Bottom-Warten nach Anheben (s): 100.00 -> 2.25",
        "1 Unterschied (Header: 1, Schichten: 0, Bilder: 0)."}},
      {"other header bytes, once, at the first",
       [](Bytes& b) {
         // Both changes fall into header bytes that no patch writes, and they are reported as a
         // single line that names the offset of the first changed byte.
         b[goo::kPrinter + 1] ^= 0xFF;
         testing::put_f32_be(b, goo::kLiftDistance, 7.0f);  // never written by a patch
       },
       {"Header: weitere Bytes verschieden (ab Byte-Offset 93)",
        "1 Unterschied (Header: 1, Schichten: 0, Bilder: 0)."}},
      {"layer fields in record order",
       [&](Bytes& b) {
         // The fields are written out of record order (exposure before Z), yet Z is listed first,
         // so the output follows the record's field order and not the order of the writes.
         testing::put_f32_be(b, rec(1) + goo::kLayerExposure, 3.0f);
         testing::put_f32_be(b, rec(1) + goo::kLayerZ, 0.12f);
         testing::put_u16_be(b, rec(1) + goo::kLayerPwm, 100);
         testing::put_f32_be(b, rec(2) + goo::kLayerLiftSpeed, 60.0f);
       },
       {"Schicht 2: Z (mm): 0.100 -> 0.120", "Schicht 2: Belichtung (s): 2.50 -> 3.00",
        "Schicht 2: Licht-PWM: 255 -> 100",
        "Schicht 3: Hubgeschwindigkeit (mm/min): 120.00 -> 60.00",
        "4 Unterschiede (Header: 0, Schichten: 4, Bilder: 0)."}},
      {"an image byte",
       [&](Bytes& b) { b[rec(2) + goo::kLayerImage + 1] ^= 1; },
       {"Schicht 3: Bild verschieden", "1 Unterschied (Header: 0, Schichten: 0, Bilder: 1)."}},
      {"pause flag and the delimiter behind the image",
       [&](Bytes& b) {
         // Setting the big-endian u16 from 0 to 1 changes only its low byte at rec(0) + 1, which
         // is the offset the line names. The byte just before record 2 is the delimiter behind
         // layer 2's image, so it is counted under "Schicht 2".
         testing::put_u16_be(b, rec(0), 1);
         b[rec(2) - 1] = 0;
       },
       {"Schicht 1: weitere Bytes verschieden (ab Byte-Offset " + std::to_string(rec(0) + 1) + ")",
        "Schicht 2: weitere Bytes verschieden (ab Byte-Offset " + std::to_string(rec(2) - 1) + ")",
        "2 Unterschiede (Header: 0, Schichten: 2, Bilder: 0)."}},
      {"the ending",
       [&](Bytes& b) { b.push_back(0); },
       {"Dateiende: weitere Bytes verschieden (ab Byte-Offset " + std::to_string(a.size()) + ")",
        "1 Unterschied (Header: 1, Schichten: 0, Bilder: 0)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = a;
    c.change(b);
    EXPECT_EQ(lines_of(differences(a, b)), c.want);
  }
}

TEST(Diff, EveryWritableHeaderValueAndEveryLayerFieldIsNamed) {
  const GooFixture f = base_job();
  const Bytes a = job_bytes(f);
  for (const HeaderValueSpot& s : writable_header_values()) {
    SCOPED_TRACE(s.words);
    Bytes b = a;
    // s.pos + s.size - 1 is the value's last byte, which in big-endian is its lowest-order byte;
    // flipping it makes a change that still counts as exactly one difference.
    b[static_cast<std::size_t>(s.pos + s.size - 1)] ^= 0x01;
    const std::vector<Difference> d = differences(a, b);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, DiffKind::header_value);
    // rfind(prefix, 0) == 0 is a starts-with test; only the label is checked, not the values.
    EXPECT_EQ(difference_line(d[0]).rfind("Header: " + s.words + ": ", 0), 0u);
  }
  for (const LayerFieldInfo& info : kLayerFields) {
    SCOPED_TRACE(info.cli_name);
    Bytes b = a;
    // Record index 2 is reported as "Schicht 3", because layers are numbered from 1 in the output.
    b[static_cast<std::size_t>(f.record_offset(2) + info.record_offset)] ^= 0x01;
    const std::vector<Difference> d = differences(a, b);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(difference_line(d[0]).rfind("Schicht 3: " + std::string(info.label) + ": ", 0), 0u);
  }
}

TEST(Diff, OtherLayerCountsCompareOnlyTheCommonLayers) {
  GooFixture f = base_job();
  const Bytes a = job_bytes(f);
  // The job gains a fourth layer. The layer count is counted as a header difference, and the added
  // layer itself produces no layer lines.
  f.layers.push_back(f.layers.back());
  Bytes b = job_bytes(f);
  testing::put_f32_be(b, static_cast<std::size_t>(f.record_offset(1)) + goo::kLayerExposure, 4.0f);
  EXPECT_EQ(lines_of(differences(a, b)),
            (Lines{"Schichtanzahl: 3 -> 4", "Schicht 2: Belichtung (s): 2.50 -> 4.00",
                   "2 Unterschiede (Header: 1, Schichten: 1, Bilder: 0)."}));
}

TEST(Diff, ALongerImageKeepsTheLaterLayersInStep) {
  GooFixture f = base_job();
  const Bytes a = job_bytes(f);
  // Three runs instead of two still make 24 pixels, but the encoded image grows and shifts every
  // later record. The expected lines show that the comparison still matches the records layer by
  // layer and does not report the shifted bytes.
  f.layers[0].runs = testing::encode_runs({{8, 0}, {8, 255}, {8, 0}});
  Bytes b = job_bytes(f);
  testing::put_f32_be(b, static_cast<std::size_t>(f.record_offset(2)) + goo::kLayerExposure, 1.0f);
  EXPECT_EQ(lines_of(differences(a, b)),
            (Lines{"Schicht 1: Bild verschieden", "Schicht 3: Belichtung (s): 2.50 -> 1.00",
                   "2 Unterschiede (Header: 0, Schichten: 1, Bilder: 1)."}));
}

TEST(DiffCli, ExitCodesAndOutput) {
  TempDir dir;
  const GooFixture f = base_job();
  const Bytes a = job_bytes(f);
  Bytes b = a;
  testing::put_f32_be(b, goo::kExposure, 3.0f);
  testing::write_file(dir.file("a.goo"), a);
  testing::write_file(dir.file("b.goo"), b);
  // 100 zero bytes are too short for a GOO file; the expected error message quotes that length.
  testing::write_file(dir.file("bad.goo"), Bytes(100, 0));

  ProcessResult same = cli({"diff", dir.file("a.goo"), dir.file("a.goo")});
  // Exit codes: 0 for equal, 1 for different, and 2 for a read or format error or wrong usage.
  EXPECT_EQ(same.exit_code, 0);
  EXPECT_EQ(same.out, "Gleich.\n");
  EXPECT_EQ(same.err, "");

  ProcessResult other = cli({"diff", dir.file("a.goo"), dir.file("b.goo")});
  EXPECT_EQ(other.exit_code, 1);
  EXPECT_EQ(other.out,
            "Header: Normale Belichtung: 2.50 s -> 3.00 s\n"
            "1 Unterschied (Header: 1, Schichten: 0, Bilder: 0).\n");

  ProcessResult bad = cli({"diff", dir.file("a.goo"), dir.file("bad.goo")});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "Fehler: Die Datei ist zu kurz fuer eine GOO-Datei (100 Bytes):\n" +
                         dir.file("bad.goo") + "\n");
  ProcessResult missing = cli({"diff", dir.file("none.goo"), dir.file("a.goo")});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err.rfind("Fehler: Datei konnte nicht zum Lesen geoeffnet werden:\n", 0), 0u);

  // The usage cases are one file, three files, and an option that diff does not take; each must
  // give exit code 2.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"diff", dir.file("a.goo")},
        {"diff", dir.file("a.goo"), dir.file("b.goo"), dir.file("b.goo")},
        {"diff", dir.file("a.goo"), dir.file("b.goo"), "--yes"}}) {
    EXPECT_EQ(cli(usage).exit_code, 2);
  }
}

TEST(BackupSearch, OnlyPlainNumberedFilesOfTheJobCount) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  // Only the stem of the job path matters; the job's own folder "/jobs" is not where the search
  // looks.
  EXPECT_FALSE(newest_backup(folder, "/jobs/job.goo"));
  // Of these names only _2 and _10 are plain numbered backups of "job". The rest must be passed
  // over, including _010 with a leading zero, a sign, a suffix, a space, an empty number and
  // another stem; otherwise one of them would outrank 10.
  for (const char* name :
       {"job_backup_2.goo", "job_backup_10.goo", "job_backup_010.goo", "job_backup_+11.goo",
        "job_backup_11.goo.part", ".job_backup_12.goo.part", "job_backup_13.goox",
        "jobx_backup_14.goo", "job_backup_1 5.goo", "other_backup_16.goo", "job_backup_.goo"}) {
    testing::write_file(dir.file(name), Bytes{1});
  }
  // A folder and a symbolic link carrying higher numbers check that only regular files count.
  std::filesystem::create_directory(dir.file("job_backup_17.goo"));
#ifndef _WIN32  // a symbolic link there needs a right that users seldom have
  std::filesystem::create_symlink(dir.file("job_backup_2.goo"), dir.file("job_backup_18.goo"));
#endif
  const std::optional<FoundBackup> found = newest_backup(folder, "/jobs/job.goo");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, folder + "job_backup_10.goo");
  EXPECT_EQ(found->number, 10);
  // Numbers beyond any integer still count as the highest.
  testing::write_file(dir.file("job_backup_99999999999999999999999.goo"), Bytes{1});
  EXPECT_EQ(newest_backup(folder, "/jobs/job.goo")->path,
            folder + "job_backup_99999999999999999999999.goo");
}

// A job, a patch of it through the command line, and its restore.
class Restore : public ::testing::Test {
 protected:
  // The job and the out folder live side by side in a fresh temporary folder for each test, so
  // backups never land next to the job.
  void SetUp() override {
    job_ = dir_.file("job.goo");
    out_ = dir_.file("out");
    std::filesystem::create_directory(out_);
    original_ = job_bytes(base_job());
    testing::write_file(job_, original_);
  }
  // The name of the n-th backup, as the program writes it into the out folder.
  std::string backup(int n) const {
    return out_ + testing::kSep + "job_backup_" + std::to_string(n) + ".goo";
  }
  ProcessResult restore(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"restore", job_, "--output-dir", out_};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }
  // Counts the entries in the out folder; the tests use it to prove that no new backup was left
  // behind.
  std::size_t files_in_out() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out_)) ++n;
    return n;
  }

  TempDir dir_;
  std::string job_;
  std::string out_;
  Bytes original_;
};

TEST_F(Restore, PutsBackEveryKindOfPatchAndCanBeUndone) {
  struct Case {
    const char* name;
    std::vector<std::string> patch;
  };
  const std::vector<Case> cases = {
      {"exposure", {"--curve", "linear", "--start", "20", "--end", "3"}},
      {"off time", {"--field", "off-time", "--curve", "linear", "--start", "2", "--end", "4"}},
      {"a wait, switching the delay mode",
       {"--field", "wait-after-retract", "--curve", "linear", "--start", "1", "--end", "2",
        "--delay-mode", "1"}},
      {"a speed",
       {"--field", "retract-speed-2", "--curve", "linear", "--start", "60", "--end", "90"}},
      {"PWM", {"--field", "pwm", "--curve", "linear", "--start", "100", "--end", "200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty out folder and the original bytes, so the backup numbering
    // starts again at 1.
    for (const auto& e : std::filesystem::directory_iterator(out_)) std::filesystem::remove(e);
    testing::write_file(job_, original_);
    // The file's identity is recorded so the test can check later that restore wrote into the same
    // file rather than replacing it.
    const auto id = platform::path_identity(job_);
    ASSERT_TRUE(id);

    std::vector<std::string> patch = {"patch", job_, "--output-dir", out_};
    patch.insert(patch.end(), c.patch.begin(), c.patch.end());
    // The patch saves backup 1 of the original before it changes the job.
    ProcessResult patched = cli(patch);
    ASSERT_EQ(patched.exit_code, 0) << patched.err;
    const Bytes after_patch = testing::read_file(job_);
    ASSERT_NE(after_patch, original_);

    // Restore first saves the patched state as backup 2, printing that path on stdout, and then
    // writes backup 1's bytes back; err names backup 1 as the source.
    ProcessResult restored = restore();
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(restored.out, backup(2) + "\n");
    EXPECT_NE(restored.err.find("Fertig: Die Sicherung wurde in die Datei zurueckgespielt:\n" +
                                backup(1)),
              std::string::npos)
        << restored.err;
    EXPECT_EQ(testing::read_file(job_), original_);
    EXPECT_EQ(testing::read_file(backup(2)), after_patch);
    EXPECT_TRUE(platform::path_identity(job_).value() == id.value());
    ProcessResult diff = cli({"diff", backup(1), job_});
    EXPECT_EQ(diff.out, "Gleich.\n");

    // A restore of the restore brings the patched state back.
    ProcessResult again = restore();
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, backup(3) + "\n");
    EXPECT_EQ(testing::read_file(job_), after_patch);
    EXPECT_EQ(testing::read_file(backup(3)), original_);
  }
}

TEST_F(Restore, RefusesABackupThatIsNotTheSameJob) {
  const GooFixture f = base_job();
  const auto rec = [&](std::size_t k) { return static_cast<std::size_t>(f.record_offset(k)); };
  GooFixture longer = f;
  longer.layers.push_back(longer.layers.back());
  GooFixture same_name_other_job;
  same_name_other_job.layers = testing::uniform_layers(3, 2.5f);
  same_name_other_job.printer = "Saturn";
  struct Case {
    const char* name;
    Bytes backup;
    std::string want;  // the first difference as the message names it
  };
  Bytes image = original_;
  image[rec(1) + goo::kLayerImage + 2] ^= 4;
  Bytes distance = original_;
  // The message lists the backup value first: "6.00 -> 5.00". Its offset is +1 because 6.0f and
  // 5.0f have the same first big-endian byte, 0x40, and differ only from the second byte on.
  testing::put_f32_be(distance, rec(2) + goo::kLayerLiftDistance, 6.0f);
  Bytes header = original_;
  testing::put_f32_be(header, goo::kExposure, 9.0f);  // writable, comes first
  header[goo::kResolutionX] ^= 1;                     // not writable
  const std::vector<Case> cases = {
      {"an image byte", image,
       "Schicht 2: Bild verschieden (Byte-Offset " + std::to_string(rec(1) + goo::kLayerImage + 2) +
           ")"},
      {"another layer count", job_bytes(longer), "Schichtanzahl: 4 -> 3 (Byte-Offset 195313)"},
      {"a distance", distance,
       "Schicht 3: Hubweg (mm): 6.00 -> 5.00 (Byte-Offset " +
           std::to_string(rec(2) + goo::kLayerLiftDistance + 1) + ")"},
      {"a header byte no patch writes", header,
       "Header: weitere Bytes verschieden (ab Byte-Offset 195314)"},
      {"another job of the same name", same_name_other_job.bytes(),
       "Header: weitere Bytes verschieden (ab Byte-Offset 92)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(out_)) std::filesystem::remove(e);
    // The planted backup is the only file in the out folder, so the files_in_out() == 1 check
    // shows that no backup was made before the refusal.
    testing::write_file(backup(1), c.backup);
    ProcessResult r = restore();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Fehler: Die Sicherung gehoert nicht zu dieser Datei"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n" + c.want + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(testing::read_file(job_), original_);
    EXPECT_EQ(files_in_out(), 1u);
  }
}

TEST_F(Restore, NothingToDoNoBackupAndReadOnly) {
  // With no backup in the out folder, restore exits 1 and prints only a hint, which names the out
  // folder with its trailing separator.
  ProcessResult none = restore();
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err,
            "Hinweis: Keine Sicherung von job gefunden in " + out_ + testing::kSep + "\n");

  testing::write_file(backup(1), original_);
  // An equal backup is not an error: restore exits 0, writes nothing and makes no new backup.
  ProcessResult equal = restore();
  EXPECT_EQ(equal.exit_code, 0);
  EXPECT_EQ(equal.out, "");
  EXPECT_EQ(equal.err, "Hinweis: Datei und Sicherung sind gleich; nichts zu tun.\n");
  EXPECT_EQ(files_in_out(), 1u);
  ProcessResult itself = restore({"--backup", job_});
  EXPECT_EQ(itself.exit_code, 0);
  EXPECT_EQ(itself.err, "Hinweis: Datei und Sicherung sind gleich; nichts zu tun.\n");

  // A backup named with --backup may lie anywhere.
  Bytes older = original_;
  testing::put_f32_be(older, goo::kBottomExposure, 30.0f);
  testing::write_file(dir_.file("kept.goo"), older);
  // The job is marked read-only; without --yes, restore prints the question to err, declines with
  // exit 1, and leaves both the job and the out folder untouched.
  ASSERT_TRUE(testing::set_read_only(job_, true));
  ProcessResult declined = restore({"--backup", dir_.file("kept.goo")});
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_EQ(declined.err,
            "Schreibgeschuetzt: Die Datei ist schreibgeschuetzt (Read-Only-Attribut).\n"
            "Schreibschutz jetzt entfernen und fortfahren?\n");
  EXPECT_EQ(files_in_out(), 1u);
  EXPECT_EQ(testing::read_file(job_), original_);

  // --yes agrees to clear the mark. The new backup takes number 2 because backup 1 already exists
  // in the out folder.
  ProcessResult done = restore({"--backup", dir_.file("kept.goo"), "--yes"});
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, backup(2) + "\n");
  EXPECT_EQ(testing::read_file(job_), older);
  EXPECT_EQ(testing::read_file(backup(2)), original_);
}

TEST_F(Restore, AFailedWriteLeavesTheJobAsItWas) {
  // Layers far apart: each restored field is a write of its own.
  GooFixture f = base_job();
  // With no runs and a 9000-byte image, the records lie far apart, so each layer's exposure is a
  // write of its own and an injected write fault can stop the restore midway.
  for (auto& l : f.layers) {
    l.runs.reset();
    l.image_length = 9000;
  }
  original_ = job_bytes(f);
  Bytes patched = original_;
  for (std::size_t k = 0; k < f.layers.size(); ++k) {
    testing::put_f32_be(patched, static_cast<std::size_t>(f.record_offset(k)) + goo::kLayerExposure,
                        7.0f + static_cast<float>(k));
  }
  // The header exposure is changed as well, so the restore has four separate fields to write back.
  testing::put_f32_be(patched, goo::kExposure, 9.0f);
  testing::write_file(backup(1), original_);
  testing::write_file(job_, patched);

  testing::ScriptedWindow window;
  const CommandOptions options(out_);
  PreparedRestore prepared;
  // An empty backup argument lets prepare_restore search the out folder; it must report ready
  // before any fault is armed.
  ASSERT_EQ(prepare_restore(window, job_, {}, options, platform::ReadSharing::exclusive, prepared),
            RestoreCheck::ready);
  {
    // The fault stays armed only inside this block, so the retry further down runs without it.
    platform::faults::Armed fault(platform::faults::Op::write, 2, EIO);
    const CommandOutcome outcome = restore_backup(window, prepared, options);
    EXPECT_FALSE(outcome.done);
    // The backup of the current state was written even though the restore failed.
    EXPECT_EQ(outcome.written_path, backup(2));
  }
  // The job still holds the patched bytes, so the fields written before the failure were put back.
  EXPECT_EQ(testing::read_file(job_), patched);
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().title, "Fehler");
  EXPECT_NE(window.messages.back().text.find("Die urspruenglichen Werte wurden wiederhergestellt"),
            std::string::npos)
      << window.messages.back().text;
  // Tried again without the fault, it goes through.
  PreparedRestore again;
  ASSERT_EQ(
      prepare_restore(window, job_, backup(1), options, platform::ReadSharing::exclusive, again),
      RestoreCheck::ready);
  EXPECT_TRUE(restore_backup(window, again, options).done);
  EXPECT_EQ(testing::read_file(job_), original_);
}

TEST_F(Restore, WritesOnlyTheDifferingBytes) {
  Bytes patched = original_;
  testing::put_f32_be(patched, goo::kBottomExposure, 20.0f);
  testing::put_u16_be(patched,
                      static_cast<std::size_t>(base_job().record_offset(1)) + goo::kLayerPwm, 254);
  testing::write_file(backup(1), original_);
  testing::write_file(job_, patched);
  testing::ScriptedWindow window;
  PreparedRestore prepared;
  ASSERT_EQ(prepare_restore(window, job_, {}, CommandOptions(out_),
                            platform::ReadSharing::exclusive, prepared),
            RestoreCheck::ready);
  // The plan holds two fields and starts only at the first differing byte of each; field index 1
  // is the header value and index 0 the layer PWM.
  const PatchPlan plan = restore_plan(prepared.comparison.diff.differences);
  ASSERT_EQ(plan.size(), 2u);
  // 35 -> 20 differs in the first two bytes only; 255 -> 254 in the last.
  EXPECT_EQ(plan.field(1).pos, goo::kBottomExposure);
  EXPECT_EQ(plan.field(1).size, 2);
  // The u16 values 255 and 254 share the high byte 0x00, so only the low byte at +1 is written.
  EXPECT_EQ(plan.field(0).pos, base_job().record_offset(1) + goo::kLayerPwm + 1);
  EXPECT_EQ(plan.field(0).size, 1);
}

}  // namespace
}  // namespace lumaskop

namespace lumaskop {
namespace {

TEST_F(Restore, TheWindowAsksFirstAndShowsTheRestoredJob) {
  testing::ScriptedWindow window;
  AppState state;
  // Opening the job loads it into state; with no backup present, the window shows the hint text
  // instead of the changes.
  ASSERT_TRUE(open_slice_path(state, window, job_).done);
  const CommandOptions options(out_);
  EXPECT_EQ(backup_unavailable_text(state, options),
            "Keine Sicherung von job gefunden in " + out_ + testing::kSep);
  EXPECT_FALSE(ShowChanges(state, window, options).done);
  EXPECT_EQ(window.messages.back().text,
            "Keine Sicherung von job gefunden in " + out_ + testing::kSep);

  Bytes patched = original_;
  testing::put_f32_be(
      patched, static_cast<std::size_t>(base_job().record_offset(0)) + goo::kLayerExposure, 12.5f);
  testing::write_file(backup(1), original_);
  testing::write_file(job_, patched);
  // The job is reopened after the backup appears, so the state now sees that a backup is
  // available.
  ASSERT_TRUE(open_slice_path(state, window, job_).done);
  EXPECT_EQ(backup_unavailable_text(state, options), "");

  // clear_record empties the recorded messages, so the counts below see only this step.
  window.clear_record();
  EXPECT_TRUE(ShowChanges(state, window, options).done);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].title, "Aenderungen");
  // The changes text has an opening part, then a blank line, then one line per difference, here
  // the layer 1 exposure going from 35.00 to 12.50.
  EXPECT_NE(window.messages[0].text.find("\n\nSchicht 1: Belichtung (s): 35.00 -> 12.50\n"),
            std::string::npos)
      << window.messages[0].text;

  // No: nothing is written and no backup made.
  window.clear_record();
  // The scripted answer "no" declines the confirmation, so nothing is written and no backup is
  // made.
  window.yes_no_answers = {Answer::no};
  EXPECT_FALSE(RestoreLoadedJob(state, window, options).done);
  EXPECT_EQ(testing::read_file(job_), patched);
  EXPECT_EQ(files_in_out(), 1u);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].title, "Sicherung zurueckspielen");

  window.clear_record();
  window.yes_no_answers = {Answer::yes};
  EXPECT_TRUE(RestoreLoadedJob(state, window, options).done);
  EXPECT_EQ(testing::read_file(job_), original_);
  EXPECT_EQ(testing::read_file(backup(2)), patched);
  // After the restore the loaded state is read again: layer 1's exposure and its table cell show
  // the restored value 35.
  EXPECT_EQ(state.layers[0].exposure, 35.0f);
  EXPECT_EQ(window.column(2).front(), "35.00");
}

}  // namespace
}  // namespace lumaskop
