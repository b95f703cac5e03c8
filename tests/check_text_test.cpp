// The words of the strict check, one full sentence per kind of fault: the check finds facts,
// and these are the texts its report and the CLI print for them.

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "analysis/slice_texts.h"

namespace lumaskop {
namespace {

// Builds a finding from a fault, the three numbers a, b and c, and the raw bytes its sentence
// shows. Every other field keeps its default, so place, layer and offset stay untouched here.
CheckFinding make(CheckFault fault, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0,
                  std::vector<std::uint8_t> bytes = {}) {
  CheckFinding f;
  f.fault = fault;
  f.a = a;
  f.b = b;
  f.c = c;
  // The count is narrowed to 8 bits. The longest list passed below has 11 bytes (the ending mark),
  // so nothing is cut.
  f.byte_count = static_cast<std::uint8_t>(bytes.size());
  // Copies element by element, so each byte list must fit the finding's fixed byte array.
  for (std::size_t i = 0; i < bytes.size(); ++i) f.bytes[i] = bytes[i];
  return f;
}

// Each fault appears in one case. The closing count compares the distinct faults against
// file_changed's value plus one, so it holds only while the faults are numbered from zero without
// gaps and file_changed stays last.
TEST(CheckText, EveryFaultHasItsSentence) {
  struct Case {
    const char* name;
    CheckFinding finding;
    std::string want;
  };
  // Float readings travel in value rather than a, b or c. The text shows them with two decimals,
  // so -2.5 becomes "-2.50".
  CheckFinding exposure = make(CheckFault::bad_exposure);
  exposure.value = -2.5f;
  // For screen_size, a picks the axis: 0 gives "X" and 1 gives "Y".
  CheckFinding size_x = make(CheckFault::screen_size, 0);
  size_x.value = -68.04f;
  CheckFinding size_y = make(CheckFault::screen_size, 1);
  // A NaN size must print as "NaN" rather than as a number.
  size_y.value = std::numeric_limits<float>::quiet_NaN();
  // Several sentences derive numbers of their own. Overflow 33 against 8 x 4 prints the product
  // 32. A short image of 65535 x 65535 prints 4294836225, which is above the 32-bit signed range,
  // so the product must be formed in a wider type.
  const Case cases[] = {
      {"short file", make(CheckFault::file_too_short, 1000),
       "Datei ist nur 1000 Bytes lang, kuerzer als der Header (195477 Bytes)"},
      {"V5", make(CheckFault::goo_v5, 0, 0, 0, {'V', '5', '.', '1'}),
       "Die Datei ist eine GOO-Datei der neueren Version V5.1 (zum Beispiel aus SatelLite); "
       "Lumaskop liest bisher nur das klassische GOO-Format"},
      {"marker", make(CheckFault::marker, 0, 0, 0, {0x07, 0, 0, 0x01, 0x44, 0x4C, 0x50, 0}),
       "Kennung 07 00 00 01 44 4C 50 00 statt 07 00 00 00 44 4C 50 00"},
      {"header delimiter", make(CheckFault::header_delimiter, 0, 0, 0, {0x0D, 0x00}),
       "Trennzeichen 0D 00 statt 0D 0A"},
      {"resolution", make(CheckFault::resolution, 8, 0), "Aufloesung 8 x 0 ist ungueltig"},
      {"size across", size_x, "Plattformgroesse X -68.04 mm ist ungueltig"},
      {"size down", size_y, "Plattformgroesse Y NaN mm ist ungueltig"},
      {"count too large", make(CheckFault::layer_count_too_large, 20'000'000),
       "Die Schichtanzahl im Header ist zu gross (20000000)"},
      {"count invalid", make(CheckFault::layer_count_invalid, -3), "Ungueltige Schichtanzahl (-3)"},
      {"layer area outside", make(CheckFault::layer_area_outside, 4294967291, 5000),
       "Schichtbereich-Offset 4294967291 liegt nicht zwischen Header-Ende (195477) und "
       "Dateiende (5000)"},
      {"layer area moved", make(CheckFault::layer_area_moved, 195480),
       "Schichtbereich beginnt bei 195480 statt direkt hinter dem Header bei 195477"},
      {"head cut", make(CheckFault::head_cut, 20),
       "Datei endet im Schichtkopf, nach 20 von 70 Bytes"},
      {"exposure", exposure, "ungueltige Belichtungszeit (-2.50 s)"},
      {"head delimiter", make(CheckFault::head_delimiter, 0, 0, 0, {0x00, 0x0A}),
       "Trennzeichen nach dem Schichtkopf 00 0A statt 0D 0A"},
      {"image length", make(CheckFault::image_length, 1),
       "Bilddatenlaenge 1 ist unmoeglich (mindestens 2: Kennbyte und Pruefsumme)"},
      {"record cut", make(CheckFault::record_cut, 7),
       "Datei endet vorzeitig, es fehlen 7 Bytes dieser Schicht"},
      {"image marker", make(CheckFault::image_marker, 0, 0, 0, {0x54}),
       "Bilddaten beginnen mit 0x54 statt 0x55"},
      {"bad step", make(CheckFault::bad_step),
       "Grauwert-Schritt fuehrt aus dem Bereich 0 bis 255 heraus"},
      {"overflow", make(CheckFault::image_overflow, 33, 8, 4),
       "Bild ergibt 33 statt 8 x 4 = 32 Pixel, dieser Lauf reicht ueber das letzte Pixel hinaus"},
      {"extra", make(CheckFault::image_extra, 2, 8, 4),
       "Bild ist hier vollstaendig (8 x 4 = 32 Pixel), es folgen noch 2 Bytes Bilddaten"},
      {"run cut", make(CheckFault::run_cut), "Bilddaten enden mitten in einem Lauf"},
      {"short image", make(CheckFault::image_short, 31, 65535, 65535),
       "Bild ergibt nur 31 statt 65535 x 65535 = 4294836225 Pixel"},
      {"checksum", make(CheckFault::checksum, 0x3C, 0, 0, {0xAB}), "Pruefsumme 0xAB statt 0x3C"},
      {"image delimiter", make(CheckFault::image_delimiter, 0, 0, 0, {0x0D, 0x0B}),
       "Trennzeichen nach den Bilddaten 0D 0B statt 0D 0A"},
      {"ending short", make(CheckFault::ending_short, 0),
       "Abschlusskennung fehlt, nach der letzten Schicht folgen nur 0 von 11 Bytes"},
      {"ending bytes",
       make(CheckFault::ending_bytes, 0, 0, 0, {0, 0, 0, 0x07, 0, 0, 0, 0x44, 0x4C, 0x51, 0}),
       "Abschlusskennung 00 00 00 07 00 00 00 44 4C 51 00 statt 00 00 00 07 00 00 00 44 4C 50 00"},
      {"after ending", make(CheckFault::after_ending, 3), "3 Bytes nach der Abschlusskennung"},
      {"file changed", make(CheckFault::file_changed, 100, 200),
       "Datei wurde waehrend der Pruefung veraendert (100 statt 200 Bytes)."},
  };
  // Collects the faults the cases reach, for the completeness count below.
  std::set<CheckFault> seen;
  for (const Case& c : cases) {
    // Names the failing case in the output, since all cases share one expectation.
    SCOPED_TRACE(c.name);
    // Called without a context, the text uses the check's wording: "waehrend der Pruefung".
    EXPECT_EQ(check_fault_text(c.finding), c.want);
    seen.insert(c.finding.fault);
  }
  // A fault added later needs its sentence here too.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(CheckFault::file_changed) + 1);
}

// Outside the check (an area walk, a render) a change of the file is one while reading; every
// other fault reads the same there.
TEST(CheckText, OtherReadersSayTheFileChangedWhileReading) {
  // a is the size found now and b the size expected, printed in that order: "100 statt 200".
  CheckFinding changed;
  changed.place = CheckPlace::file;
  changed.fault = CheckFault::file_changed;
  changed.a = 100;
  changed.b = 200;
  // Only the context changes the wording, from "der Pruefung" to "des Lesens"; the numbers stay.
  EXPECT_EQ(check_fault_text(changed, FindingContext::reading),
            "Datei wurde waehrend des Lesens veraendert (100 statt 200 Bytes).");
  EXPECT_EQ(check_fault_text(changed, FindingContext::check),
            "Datei wurde waehrend der Pruefung veraendert (100 statt 200 Bytes).");
  CheckFinding checksum;
  checksum.place = CheckPlace::layer;
  checksum.fault = CheckFault::checksum;
  checksum.a = 0x3C;
  // For every fault but file_changed, the reading context must give the same text as the default.
  EXPECT_EQ(check_fault_text(checksum, FindingContext::reading), check_fault_text(checksum));
}

// The findings keep their place, layer, offset, counts and the read error when put in words.
TEST(CheckText, DescribedResultKeepsTheFacts) {
  // Only two findings are stored, but finding_count says 150 were found.
  CheckFindings found;
  found.layers_checked = 2;
  // The report lists the stored findings, then "... und 148 weitere Probleme": 150 - 2 = 148.
  found.finding_count = 150;
  // Setting this adds the hint that the printer ignores the per-layer exposure times.
  found.advance_mode_zero = true;
  // The read error is only carried over into the result; the report text shows no line for it.
  found.read_error = 5;
  CheckFinding f = make(CheckFault::after_ending, 3);
  // The place picks the prefix. Ending prints "Dateiende:", while layer prints "Schicht" with the
  // layer number.
  f.place = CheckPlace::ending;
  // The offset is appended to the sentence as "(Byte-Offset 1234)".
  f.offset = 1234;
  found.findings.push_back(f);
  f = make(CheckFault::bad_step);
  f.place = CheckPlace::layer;
  f.layer = 2;
  f.offset = 99;
  found.findings.push_back(f);

  // describe_check puts each finding in words and turns finding_count into problem_count.
  const CheckResult r = describe_check(found);
  EXPECT_EQ(r.layers_checked, 2);
  EXPECT_EQ(r.problem_count, 150);
  EXPECT_TRUE(r.advance_mode_zero);
  EXPECT_EQ(r.read_error, 5);
  ASSERT_EQ(r.problems.size(), 2u);
  // Place, layer and offset must survive into each problem, apart from the text.
  EXPECT_EQ(r.problems[1].place, CheckPlace::layer);
  EXPECT_EQ(r.problems[1].layer, 2);
  EXPECT_EQ(r.problems[1].offset, 99);
  // The report's order is fixed: the problem lines, the line for the rest, the advance-mode hint,
  // and last the total with "FEHLER".
  EXPECT_EQ(check_report_text(r),
            "Dateiende: 3 Bytes nach der Abschlusskennung (Byte-Offset 1234)\n"
            "Schicht 2: Grauwert-Schritt fuehrt aus dem Bereich 0 bis 255 heraus (Byte-Offset 99)\n"
            "... und 148 weitere Probleme\n"
            "Hinweis: Advance-Modus im Header ist 0. Der Drucker berechnet die Belichtungszeiten "
            "dann aus den Boden-, Normal- und Uebergangswerten des Headers und ignoriert die "
            "Zeiten der einzelnen Schichten.\n"
            "FEHLER: 150 Probleme gefunden.\n");
}

}  // namespace
}  // namespace lumaskop
