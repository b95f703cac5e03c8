/*
 * Turns the strict check's findings into German report text and builds the report around them.
 * Each finding carries a fault kind, a few raw numbers (a, b, c, value) and the bytes it found.
 * check_fault_text picks the sentence for the fault kind, and describe_check pairs that sentence
 * with the finding's place, layer and offset. check_report_text then joins the problem lines, the
 * count of problems not kept, the advance-mode note and a closing verdict. check_slice_file runs
 * the scan and the description in one call.
 */
#include "analysis/slice_texts.h"

#include <span>

#include "common/text.h"
#include "slice/goo_layout.h"
#include "slice/layer_image.h"

namespace lumaskop {
namespace {

// Gives two upper-case hex digits, high nibble first: 0x0D gives "0D" and 10 gives "0A".
std::string hex_byte(std::uint8_t b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

// Joins the bytes as hex, separated by single spaces, with no space before the first: {0x0D, 0x0A}
// gives "0D 0A" and an empty span gives "". The std::byte overload below does the same for spans
// of std::byte.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += hex_byte(b);
  }
  return out;
}

std::string hex_bytes(std::span<const std::byte> bytes) {
  std::string out;
  for (std::byte b : bytes) {
    if (!out.empty()) out += ' ';
    out += hex_byte(std::to_integer<std::uint8_t>(b));
  }
  return out;
}

// The bytes a finding found.
std::span<const std::uint8_t> found_bytes(const CheckFinding& f) {
  // Only the first byte_count entries of the finding's byte array hold found bytes. first()
  // requires byte_count to be no larger than the array's length.
  return std::span(f.bytes).first(f.byte_count);
}

// "W x H = W*H", the pixel count an image of the finding's size must give.
std::string size_text(const CheckFinding& f) {
  // Takes b as the width and c as the height, so b 1440 and c 2560 give "1440 x 2560 = 3686400".
  return format_integer(f.b) + " x " + format_integer(f.c) + " = " + format_integer(f.b * f.c);
}

}  // namespace

// A file-wide problem gets no prefix, and a negative offset leaves out the offset note. For
// example, a problem in layer 3 at offset 500 reads "Schicht 3: <what> (Byte-Offset 500)".
std::string check_problem_line(const CheckProblem& p) {
  std::string line;
  switch (p.place) {
    case CheckPlace::header: line = "Header: "; break;
    case CheckPlace::layer: line = "Schicht " + format_integer(p.layer) + ": "; break;
    case CheckPlace::ending: line = "Dateiende: "; break;
    case CheckPlace::file: break;
  }
  line += p.what;
  if (p.offset >= 0) line += " (Byte-Offset " + format_integer(p.offset) + ")";
  return line + "\n";
}

// Uses the singular for exactly one and the plural for more. Zero or a negative count gives an
// empty string, so callers can append the result without testing the count.
std::string check_more_problems_line(std::int64_t more) {
  if (more == 1) return "... und 1 weiteres Problem\n";
  if (more > 1) return "... und " + format_integer(more) + " weitere Probleme\n";
  return {};
}

// The numbers on a finding mean different things for each fault. a is the file length for
// file_too_short, a and b are the width and height for resolution, and a is the expected checksum
// byte for checksum. context changes only the file_changed wording.
std::string check_fault_text(const CheckFinding& f, FindingContext context) {
  const auto fi = [](std::int64_t v) { return format_integer(v); };
  switch (f.fault) {
    case CheckFault::file_too_short:
      return "Datei ist nur " + fi(f.a) + " Bytes lang, kuerzer als der Header (" + fi(kHeaderEnd) +
             " Bytes)";
    case CheckFault::goo_v5: {
      const auto version = found_bytes(f);
      // The found bytes are taken as the version's characters, exactly as they stand in the file.
      return goo_v5_refusal(std::string(version.begin(), version.end()));
    }
    case CheckFault::marker:
      return "Kennung " + hex_bytes(found_bytes(f)) + " statt " + hex_bytes(kGooMarker);
    case CheckFault::header_delimiter:
      return "Trennzeichen " + hex_bytes(found_bytes(f)) + " statt 0D 0A";
    case CheckFault::resolution:
      return "Aufloesung " + fi(f.a) + " x " + fi(f.b) + " ist ungueltig";
    case CheckFault::screen_size:
      // An a of 0 names the X size; any other a names the Y size.
      return std::string("Plattformgroesse ") + (f.a == 0 ? "X " : "Y ") +
             format_decimal(f.value, 2) + " mm ist ungueltig";
    case CheckFault::layer_count_too_large:
      return "Die Schichtanzahl im Header ist zu gross (" + fi(f.a) + ")";
    case CheckFault::layer_count_invalid: return "Ungueltige Schichtanzahl (" + fi(f.a) + ")";
    case CheckFault::layer_area_outside:
      return "Schichtbereich-Offset " + fi(f.a) + " liegt nicht zwischen Header-Ende (" +
             fi(kHeaderEnd) + ") und Dateiende (" + fi(f.b) + ")";
    case CheckFault::layer_area_moved:
      return "Schichtbereich beginnt bei " + fi(f.a) + " statt direkt hinter dem Header bei " +
             fi(kHeaderEnd);
    case CheckFault::head_cut:
      return "Datei endet im Schichtkopf, nach " + fi(f.a) + " von " + fi(goo::kLayerImage) +
             " Bytes";
    case CheckFault::bad_exposure:
      return "ungueltige Belichtungszeit (" + format_decimal(f.value, 2) + " s)";
    case CheckFault::head_delimiter:
      return "Trennzeichen nach dem Schichtkopf " + hex_bytes(found_bytes(f)) + " statt 0D 0A";
    case CheckFault::image_length:
      return "Bilddatenlaenge " + fi(f.a) +
             " ist unmoeglich (mindestens 2: Kennbyte und Pruefsumme)";
    case CheckFault::record_cut:
      return "Datei endet vorzeitig, es fehlen " + fi(f.a) + " Bytes dieser Schicht";
    case CheckFault::image_marker:
      return "Bilddaten beginnen mit 0x" + hex_bytes(found_bytes(f)) + " statt 0x" +
             hex_byte(kImageMarker);
    case CheckFault::bad_step: return "Grauwert-Schritt fuehrt aus dem Bereich 0 bis 255 heraus";
    case CheckFault::image_overflow:
      return "Bild ergibt " + fi(f.a) + " statt " + size_text(f) +
             " Pixel, dieser Lauf reicht ueber das letzte Pixel hinaus";
    case CheckFault::image_extra:
      return "Bild ist hier vollstaendig (" + size_text(f) + " Pixel), es folgen noch " + fi(f.a) +
             " Bytes Bilddaten";
    case CheckFault::run_cut: return "Bilddaten enden mitten in einem Lauf";
    case CheckFault::image_short:
      return "Bild ergibt nur " + fi(f.a) + " statt " + size_text(f) + " Pixel";
    case CheckFault::checksum:
      return "Pruefsumme 0x" + hex_bytes(found_bytes(f)) + " statt 0x" +
             hex_byte(static_cast<std::uint8_t>(f.a));
    case CheckFault::image_delimiter:
      return "Trennzeichen nach den Bilddaten " + hex_bytes(found_bytes(f)) + " statt 0D 0A";
    case CheckFault::ending_short:
      return "Abschlusskennung fehlt, nach der letzten Schicht folgen nur " + fi(f.a) + " von " +
             fi(sizeof kFileEnding) + " Bytes";
    case CheckFault::ending_bytes:
      return "Abschlusskennung " + hex_bytes(found_bytes(f)) + " statt " +
             hex_bytes(std::span(kFileEnding));
    case CheckFault::after_ending: return fi(f.a) + " Bytes nach der Abschlusskennung";
    // Names either the check or a reading as the time of the change, then puts a before "statt"
    // and b after it.
    case CheckFault::file_changed:
      return std::string("Datei wurde waehrend ") +
             (context == FindingContext::check ? "der Pruefung" : "des Lesens") + " veraendert (" +
             fi(f.a) + " statt " + fi(f.b) + " Bytes).";
  }
  // Reached only for a fault value outside the listed enumerators, and gives an empty text.
  return {};
}

// Each kept finding is described with the check wording. problem_count comes from finding_count,
// so it can exceed the number of kept problems; check_report_text turns that gap into the "more"
// line.
CheckResult describe_check(const CheckFindings& findings) {
  CheckResult result;
  result.layers_checked = findings.layers_checked;
  result.problem_count = findings.finding_count;
  result.advance_mode_zero = findings.advance_mode_zero;
  result.read_error = findings.read_error;
  result.problems.reserve(findings.findings.size());
  for (const CheckFinding& f : findings.findings)
    result.problems.push_back({f.place, f.layer, f.offset, check_fault_text(f)});
  return result;
}

CheckResult check_slice_file(platform::File& file) { return describe_check(scan_slice_file(file)); }

// If problem_count is 25 and 20 problems are kept, the text adds "... und 5 weitere Probleme". The
// advance-mode note comes before the verdict, and the verdict depends only on problem_count. So a
// file with no problems and advance mode 0 still ends with "OK".
std::string check_report_text(const CheckResult& result) {
  std::string out;
  for (const CheckProblem& p : result.problems) out += check_problem_line(p);
  const auto shown = static_cast<std::int64_t>(result.problems.size());
  out += check_more_problems_line(result.problem_count - shown);
  if (result.advance_mode_zero)
    out +=
        "Hinweis: Advance-Modus im Header ist 0. Der Drucker berechnet die Belichtungszeiten "
        "dann aus den Boden-, Normal- und Uebergangswerten des Headers und ignoriert die "
        "Zeiten der einzelnen Schichten.\n";
  if (result.problem_count == 0)
    out += "OK: " + format_integer(result.layers_checked) +
           (result.layers_checked == 1 ? " Schicht" : " Schichten") + " geprueft, keine Fehler.\n";
  else
    out += "FEHLER: " + format_integer(result.problem_count) +
           (result.problem_count == 1 ? " Problem" : " Probleme") + " gefunden.\n";
  return out;
}

// Inserts the version text as it is given.
std::string goo_v5_refusal(const std::string& version) {
  return "Die Datei ist eine GOO-Datei der neueren Version " + version +
         " (zum Beispiel aus SatelLite); Lumaskop liest bisher nur das klassische GOO-Format";
}

}  // namespace lumaskop
