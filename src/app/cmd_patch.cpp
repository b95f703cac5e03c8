#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/views.h"
#include "app/area_service.h"
#include "app/commands.h"
#include "app/patch_steps.h"
#include "common/messages.h"
#include "common/text.h"
#include "output/naming.h"
#include "output/patch.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

constexpr const char* kBackupFailed =
    "Backup konnte nicht angelegt werden - Patch wird abgebrochen.";
constexpr const char* kBackupWork = "Backup wird angelegt...";
constexpr const char* kDelayModeTitle = "Verzoegerungsmodus";

constexpr const char* kDistanceRefused =
    "Hub- und Absenkwege werden nur angezeigt, nie geschrieben: passen Heben und Absenken\n"
    "nicht mehr zusammen, faehrt die Plattform in die Wanne.\n"
    "Es wurde nichts geschrieben und kein Backup angelegt.";

constexpr const char* kReadOnlyQuestion =
    "Die Datei ist schreibgeschuetzt (Read-Only-Attribut).\n"
    "Schreibschutz jetzt entfernen und fortfahren?";

constexpr const char* kDone =
    "Belichtungszeiten wurden in die Datei geschrieben (inkl. Header-Abgleich).\n"
    "advance_mode wurde auf 1 gesetzt, damit der Drucker die Pro-Schicht-Werte\n"
    "tatsaechlich verwendet (statt sie aus Bottom/Common/Transition selbst zu berechnen).\n"
    "\n"
    "Backup der Originaldatei:\n";

// What a switched delay mode means for the printer, as the done message says it.
std::string delay_switch_text(std::uint8_t from, std::uint8_t to) {
  return "Verzoegerungsmodus von " + format_integer(from) + " auf " + format_integer(to) +
         " umgestellt: der Drucker wartet jetzt\n" +
         (to == 1
              ? std::string("die drei Wartezeiten je Schicht ab (statt der Zeit \"Licht aus\").\n")
              : std::string(
                    "die Zeit \"Licht aus\" je Schicht ab (statt der drei Wartezeiten).\n"));
}

// The done message of a patch, up to the backup's path: which values were written, in the
// field's words, and a delay mode that was switched along (from the file's mode to
// delay_mode).
std::string field_done_text(std::span<const LayerField> fields, std::uint8_t file_mode,
                            std::optional<std::uint8_t> delay_mode) {
  const LayerField field = fields.front();
  const bool switched = delay_mode && *delay_mode != file_mode;
  const std::string switch_text = switched ? delay_switch_text(file_mode, *delay_mode) : "";
  if (fields.size() == 1 && field == LayerField::exposure) {
    std::string text = kDone;
    // The exposure's own message stays as it always was; a switch is said before the backup.
    if (switched) text.insert(text.find("\nBackup der Originaldatei:"), switch_text);
    return text;
  }
  // Several fields are named one per line: in one line they would outgrow a message box.
  const bool several = fields.size() > 1;
  std::string labels;
  for (LayerField f : fields) {
    if (!labels.empty()) labels += several ? ",\n" : ", ";
    labels += "\"" + std::string(field_info(f).label) + "\"";
  }
  return "Die Werte" + std::string(several ? "\n" : " ") + labels + (several ? "\n" : " ") +
         "wurden in die Datei geschrieben (inkl. Header-Abgleich).\n"
         "Der Drucker verwendet jetzt die Werte jeder Schicht (Advance-Mode 1), statt sie aus\n"
         "den Header-Werten selbst zu berechnen.\n" +
         switch_text +
         "\n"
         "Backup der Originaldatei:\n";
}

std::string open_failed_text(const std::string& path, int code, const std::string& backup) {
  return "Datei konnte nicht zum Schreiben geoeffnet werden:\n" + path + msg::os_error_piece(code) +
         "\n\nMoegliche Ursachen: Datei ist gerade in einem anderen Programm\n"
         "geoeffnet (z.B. SatelLite) oder gesperrt (Virenscanner/Cloud-Sync).\n"
         "Ein Backup liegt bereits sicher unter:\n" +
         backup;
}

std::string outside_text(const std::string& path) {
  return "Die Datei ist kuerzer als erwartet oder beschaedigt: nicht alle zu schreibenden\n"
         "Felder liegen innerhalb der Datei.\n" +
         path + "\n\nPatch wird abgebrochen. Es wurde nichts geschrieben und kein Backup angelegt.";
}

std::string read_failed_text(const std::string& path, int code, const std::string& backup) {
  return "Datei konnte vor dem Schreiben nicht gelesen werden:\n" + path +
         msg::os_error_piece(code) + "\n\nEs wurde nichts geschrieben.\nEin Backup liegt unter:\n" +
         backup;
}

std::string changed_text(const std::string& path, const std::string& backup) {
  return "Die Datei wurde seit dem Laden veraendert:\n" + path +
         "\n\nEs wurde nichts geschrieben. Bitte die Datei neu laden und die Kurve erneut "
         "berechnen.\nEin Backup liegt unter:\n" +
         backup;
}

constexpr const char* kNotRestored =
    "Die urspruenglichen Werte konnten NICHT wiederhergestellt werden - die Datei ist\n"
    "moeglicherweise beschaedigt. Bitte die Datei durch das Backup ersetzen.";

std::string write_failed_text(const std::string& path, int code, bool restored,
                              const std::string& backup) {
  std::string text = "Datei konnte nicht vollstaendig geschrieben werden:\n" + path +
                     msg::os_error_piece(code) + "\n\n";
  text += restored
              ? "Die urspruenglichen Werte wurden wiederhergestellt, die Datei ist unveraendert."
              : kNotRestored;
  return text + "\nBackup der Originaldatei:\n" + backup;
}

// How the messages of a patch name what it writes. The exposure's messages were there before
// any other field's and keep their words: times, in seconds.
struct PatchWords {
  std::string_view values;  // what the values are called
  std::string_view unit;    // after a value
};

// The words of a patch of fields: the exposure's own when it is written alone.
PatchWords patch_words(std::span<const LayerField> fields) {
  if (fields.size() == 1 && fields[0] == LayerField::exposure) return {"Belichtungszeiten", " s"};
  return {"Werte", ""};
}

PatchWords patch_words(LayerField field) { return patch_words(std::span(&field, 1)); }

std::string invalid_value_text(LayerField field, std::size_t index, float value) {
  const PatchWords words = patch_words(field);
  return "Die Vorschau enthaelt ungueltige " + std::string(words.values) + " (Schicht " +
         format_integer(static_cast<std::int64_t>(index) + 1) + ": " + format_decimal(value, 2) +
         std::string(words.unit) + ").\nEs wurde nichts geschrieben und kein Backup angelegt.";
}

// What the progress says while fields are written: the exposure's own words when it is
// written alone.
std::string write_work_text(std::span<const LayerField> fields) {
  return std::string(patch_words(fields).values) + " werden geschrieben...";
}

std::string shortened_text(const std::string& path, bool restored, const std::string& backup) {
  std::string text =
      "Die Datei wurde waehrend des Schreibens von einem anderen Programm gekuerzt:\n" + path +
      "\n\n";
  text += restored ? "Die urspruenglichen Werte wurden wiederhergestellt, die Datei ist aber\n"
                     "nicht mehr vollstaendig. Bitte die Datei durch das Backup ersetzen."
                   : kNotRestored;
  return text + "\nBackup der Originaldatei:\n" + backup;
}

// The path names another file than the one loaded (replaced by another program, typically
// by saving a new file under the same name). backup is empty when none was made.
std::string replaced_text(const std::string& path, const std::string& backup) {
  std::string text =
      "Die Datei wurde von einem anderen Programm ersetzt oder veraendert:\n" + path +
      "\n\nDie Datei unter diesem Pfad wurde NICHT gepatcht. Bitte die Datei neu laden und die\n"
      "Kurve erneut berechnen.\n";
  if (backup.empty()) return text + "Es wurde kein Backup angelegt.";
  return text + "Ein Backup der geladenen Datei liegt unter:\n" + backup;
}

void show(WindowInterface& window, std::string_view title, const std::string& text) {
  window.show_message(std::string(title), text, MessageButtons::ok);
}

// The size of the file at path, or nullopt when it cannot be read.
std::optional<std::int64_t> size_on_disk(const std::string& path) {
  std::error_code ec;
  // The path is UTF-8; said so, std::filesystem finds names beyond ASCII on Windows too.
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  std::uintmax_t size = std::filesystem::file_size(name, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

// Makes the numbered backup of the loaded file in folder while the window shows how far the
// copy has come. The copy is made and flushed under a name of its own first and only then
// given the backup's numbered name, never replacing anything, so no crash or kill can leave
// a partial file under a backup's name. Until the copy is complete the user may stop it; the
// unfinished copy is then removed and code is kCopyStopped.
NumberedOutput make_backup(const AppState& state, WindowInterface& window,
                           const std::string& folder, std::int64_t size,
                           std::int64_t first_number = 1) {
  window.begin_work(kBackupWork, size, true);
  const ProgressFn progress = progress_to(window);
  const std::string base = file_stem(state.path) + "_backup_";
  NumberedOutput partial =
      create_numbered_output(folder, "." + base, ".goo.part", [&](const std::string& p) {
        return platform::copy_file_new(state.path, p, state.identity, progress);
      });
  if (partial.code != platform::kNoError) return partial;
  NumberedOutput backup = create_numbered_output(
      folder, base, ".goo",
      [&](const std::string& p) { return platform::rename_new(partial.path, p); }, first_number);
  if (backup.code != platform::kNoError) {
    platform::remove_file(partial.path);
    return backup;
  }
  if (int code = platform::sync_directory(folder); code != platform::kNoError) {
    platform::remove_file(backup.path);
    backup.code = code;
    return backup;
  }
  // A stop asked for during the flush still comes before anything is written.
  if (!window.work_progress(size)) {
    platform::remove_file(backup.path);
    backup.code = platform::kCopyStopped;
  }
  return backup;
}

// A message the command ends with instead of writing.
struct Refusal {
  std::string_view title;
  std::string text;
};

// Why the state cannot be written at all, before anything is looked at on disk; nullopt when
// it can.
std::optional<Refusal> state_refusal(const AppState& state) {
  if (state.path.empty() || state.layer_count < 1)
    return Refusal{msg::kTitleHint, std::string(msg::kLoadFileFirst)};
  const LayerField field = state.chosen.field;
  if (field_info(field).kind == FieldKind::distance)
    return Refusal{msg::kTitleHint, kDistanceRefused};
  if (!state.preview_valid) return Refusal{msg::kTitleHint, std::string(msg::kComputeCurveFirst)};
  const auto n = static_cast<std::size_t>(state.layer_count);
  // Cannot happen after a successful open; never write from a state that does not match.
  if (state.layers.size() != n || state.preview.size() != n || state.chosen.values.size() != n)
    return Refusal{msg::kTitleHint, std::string(msg::kLoadFileFirst)};
  if (std::optional<std::size_t> bad = first_invalid_value(field, state.preview))
    return Refusal{msg::kTitleError, invalid_value_text(field, *bad, state.preview[*bad])};
  return std::nullopt;
}

// Why the backup does not let the patch go on, or nullopt when it is complete. A backup the
// user stopped gets an empty text: nothing is shown, as if the button had not been pressed.
std::optional<Refusal> backup_refusal(const AppState& state, const NumberedOutput& backup) {
  if (backup.code == platform::kCopyStopped) return Refusal{};
  if (backup.code == platform::kFileReplaced)
    return Refusal{msg::kTitleError, replaced_text(state.path, {})};
  if (backup.code != platform::kNoError)
    return Refusal{msg::kTitleError, kBackupFailed + msg::os_error_piece(backup.code)};
  return std::nullopt;
}

// Asks before a read-only file is written and clears its attribute on Yes; false when the
// user said No. A file that is not read-only (or whose attribute cannot be read) is not asked
// about.
bool may_write(const AppState& state, WindowInterface& window) {
  std::optional<bool> read_only = platform::is_read_only(state.path);
  if (!read_only || !*read_only) return true;
  Answer a = window.show_message(std::string(msg::kTitleReadOnly), kReadOnlyQuestion,
                                 MessageButtons::yes_no);
  if (a != Answer::yes) return false;
  // A failure here shows up as the failed open of the write. Another file at the path keeps
  // its attribute; the write then reports the replacement.
  platform::Result<platform::FileIdentity> now = platform::path_identity(state.path);
  if (now && now.value() == state.identity) (void)platform::clear_read_only(state.path);
  return true;
}

// The error text for how the write ended, or nullopt when it was written.
std::optional<std::string> failure_text(const PatchResult& result, const std::string& path,
                                        const std::string& backup) {
  switch (result.status) {
    case PatchStatus::open_failed: return open_failed_text(path, result.code, backup);
    case PatchStatus::read_failed: return read_failed_text(path, result.code, backup);
    case PatchStatus::replaced: return replaced_text(path, backup);
    case PatchStatus::changed: return changed_text(path, backup);
    case PatchStatus::shortened: return shortened_text(path, result.restored, backup);
    case PatchStatus::write_failed:
      return write_failed_text(path, result.code, result.restored, backup);
    case PatchStatus::written: break;
  }
  return std::nullopt;
}

// The delay mode a patch writes along, decided before the backup: the option's, or the mode
// the field needs once the user agreed to it. go is false when the patch stops here.
struct DelayModeChoice {
  bool go = true;
  std::optional<std::uint8_t> mode;
};

DelayModeChoice choose_delay_mode(const AppState& state, WindowInterface& window,
                                  const CommandOptions& options, int needed) {
  const int mode =
      options.delay_mode ? int{*options.delay_mode} : state.header.dynamic_exposure_delay;
  if (needed < 0 || mode == needed) return {true, options.delay_mode};
  const std::string k = format_integer(needed);
  // A mode given along that the field would not act in is never written.
  if (options.delay_mode) {
    show(window, msg::kTitleHint,
         "Verzoegerungsmodus " + format_integer(mode) +
             " wurde angegeben; diese Werte wirken nur "
             "mit Modus " +
             k + ".\nEs wurde nichts geschrieben und kein Backup angelegt.");
    return {false, {}};
  }
  const std::string text = "Die Datei steht auf Verzoegerungsmodus " + format_integer(mode) +
                           "; diese Werte wirken nur mit Modus " + k + ". Modus auf " + k +
                           " umstellen und schreiben?";
  // No one to ask (the command line): refused, saying how to switch the mode along.
  if (!options.ask_delay_mode) {
    show(window, msg::kTitleHint,
         "Die Datei steht auf Verzoegerungsmodus " + format_integer(mode) +
             "; diese Werte wirken nur mit Modus " + k + ". Mit --delay-mode " + k +
             " wird der Modus beim Schreiben umgestellt.\n"
             "Es wurde nichts geschrieben und kein Backup angelegt.");
    return {false, {}};
  }
  if (window.show_message(kDelayModeTitle, text, MessageButtons::yes_no) != Answer::yes) {
    return {false, {}};
  }
  return {true, static_cast<std::uint8_t>(needed)};
}

// Makes the state follow the file the plan was written into: the header, the copies of each
// written field in the layer table, and the chosen field. new_values: a copy of the preview,
// made before the write.
void take_written(AppState& state, const PatchPlan& plan, std::vector<float>& new_values) {
  take_patched_header(plan, state.header);
  bool chosen_written = false;
  for (const PatchColumn& c : plan.columns) {
    for (std::size_t i = 0; i < state.layers.size(); ++i)
      mirror_written(state.layers[i], c.field, value_as_written(c.field, c.new_values[i]));
    if (c.field != state.chosen.field) continue;
    chosen_written = true;
    for (float& v : new_values) v = value_as_written(c.field, v);
    state.chosen.header_normal = value_as_written(c.field, c.normal);
    state.chosen.header_bottom = field_info(c.field).header_bottom >= 0
                                     ? value_as_written(c.field, c.bottom)
                                     : state.chosen.header_normal;
  }
  if (chosen_written) state.chosen.values.swap(new_values);
}

// The delay mode the changes need (-1: none), or -2 when two of them need different ones.
int needed_delay_mode(std::span<const FieldChange> changes) {
  int needed = -1;
  for (const FieldChange& c : changes) {
    const int mode = field_info(c.field).delay_mode;
    if (mode < 0) continue;
    if (needed >= 0 && mode != needed) return -2;
    needed = mode;
  }
  return needed;
}

// Writes changes into the loaded job under one backup, after asking what is to be asked, and
// makes the state follow the file. chosen_new: the new values of the chosen field when it is
// among the changes (copied before the write, so the state can follow without allocating).
CommandOutcome write_changes(AppState& state, WindowInterface& window,
                             const CommandOptions& options, std::span<const FieldChange> changes,
                             std::vector<float> chosen_new) {
  const int needed = needed_delay_mode(changes);
  if (needed == -2) {
    show(window, msg::kTitleHint,
         "Diese Werte wirken in verschiedenen Verzoegerungsmodi und koennen nicht zusammen\n"
         "geschrieben werden.\nEs wurde nichts geschrieben und kein Backup angelegt.");
    return {};
  }
  const DelayModeChoice delay = choose_delay_mode(state, window, options, needed);
  if (!delay.go) return {};
  // The mode chosen for these values: a recipe saved from them says it.
  if (delay.mode) state.delay_mode_choice = delay.mode;
  const PatchPlan plan = make_patch_plan(state.layers, changes, state.header, delay.mode);
  // A size that cannot be read is left to the copy, which then reports the failure.
  const std::optional<std::int64_t> size = size_on_disk(state.path);
  if (!plan_fits(plan, size.value_or(std::numeric_limits<std::int64_t>::max()))) {
    show(window, msg::kTitleError, outside_text(state.path));
    return {};
  }

  // The list as it will be after the write, built before the backup: once the file is
  // written, running out of memory must not keep the state from following it.
  LayerListSnapshot rows_after = layer_rows_for(state, window);
  for (const FieldChange& c : changes) {
    for (std::size_t i = 0; i < rows_after.rows.size(); ++i) {
      LayerRow& row = rows_after.rows[i];
      const float written = value_as_written(c.field, c.new_values[i]);
      if (c.field == state.chosen.field) row.value = written;
      mirror_written(row, c.field, written);
    }
  }
  std::vector<LayerField> fields;
  for (const FieldChange& c : changes) fields.push_back(c.field);

  // The backup is on disk, its name included, before the slice file is opened for writing.
  WorkScope work(window);
  NumberedOutput backup =
      make_backup(state, window, resolve_output_folder(options.output_dir), size.value_or(0));
  if (std::optional<Refusal> refused = backup_refusal(state, backup)) {
    if (!refused->text.empty()) show(window, refused->title, refused->text);
    return {};
  }
  const std::string done_text =
      field_done_text(fields, static_cast<std::uint8_t>(state.header.dynamic_exposure_delay),
                      delay.mode) +
      backup.path;
  if (!may_write(state, window)) return {false, backup.path};

  // From the first byte on, the patch runs to its end: a file patched halfway would be
  // neither the old job nor the new one.
  window.begin_work(write_work_text(fields), patch_work_units(plan), false);
  PatchResult result = patch_file(state.path, plan, state.identity, progress_to(window));
  if (std::optional<std::string> failed = failure_text(result, state.path, backup.path)) {
    show(window, msg::kTitleError, *failed);
    return {false, backup.path};
  }

  // The file is written and flushed: only now does the state follow it.
  take_written(state, plan, chosen_new);
  show(window, msg::kTitleDone, done_text);
  window.set_layer_rows(std::move(rows_after));
  refresh_summary(state, window);
  refresh_curve_inputs(state, window);
  return {true, backup.path};
}

}  // namespace

CommandOutcome WritePatch(AppState& state, WindowInterface& window, const CommandOptions& options) {
  // The patch opens the job's file for writing, which the area walk holds meanwhile.
  const AreaWalkPause pause(window);
  if (std::optional<Refusal> refused = state_refusal(state)) {
    show(window, refused->title, refused->text);
    return {};
  }
  const ChosenField& chosen = state.chosen;
  const FieldChange change{chosen.field,     chosen.values,        state.preview,
                           chosen.distances, chosen.header_bottom, chosen.header_normal};
  return write_changes(state, window, options, std::span(&change, 1), state.preview);
}

CommandOutcome WriteFieldValues(AppState& state, WindowInterface& window,
                                const CommandOptions& options,
                                const std::vector<NewFieldValues>& changes) {
  return WriteFieldValues(state, window, options, changes, {});
}

CommandOutcome WriteFieldValues(AppState& state, WindowInterface& window,
                                const CommandOptions& options,
                                const std::vector<NewFieldValues>& changes,
                                std::vector<ChosenField> read_before) {
  const AreaWalkPause pause(window);
  if (state.path.empty() || state.layer_count < 1 || changes.empty()) {
    show(window, msg::kTitleHint, std::string(msg::kLoadFileFirst));
    return {};
  }
  const auto n = static_cast<std::size_t>(state.layer_count);
  // Every field's stored values, as the patch compares them with the file before writing.
  std::vector<ChosenField> old(changes.size());
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const NewFieldValues& c = changes[k];
    for (std::size_t j = 0; j < k; ++j) {
      if (changes[j].field == c.field) {
        show(
            window, msg::kTitleHint,
            "Das Feld \"" + std::string(field_info(c.field).label) +
                "\" ist zweimal angegeben.\nEs wurde nichts geschrieben und kein Backup angelegt.");
        return {};
      }
    }
    if (field_info(c.field).kind == FieldKind::distance) {
      show(window, msg::kTitleHint, kDistanceRefused);
      return {};
    }
    if (c.values.size() != n || state.layers.size() != n) {
      show(window, msg::kTitleHint, std::string(msg::kLoadFileFirst));
      return {};
    }
    if (std::optional<std::size_t> bad = first_invalid_value(c.field, c.values)) {
      show(window, msg::kTitleError, invalid_value_text(c.field, *bad, c.values[*bad]));
      return {};
    }
    // The chosen field's stored values are in the state already.
    if (c.field == state.chosen.field) continue;
    if (k < read_before.size() && read_before[k].field == c.field &&
        read_before[k].values.size() == n) {
      old[k] = std::move(read_before[k]);
    } else if (c.field == LayerField::exposure) {
      old[k] = exposure_column(state.layers, state.header);
    } else {
      bool cancelled = false;
      if (std::string refusal = read_field(state, window, c.field, old[k], cancelled);
          !refusal.empty() || cancelled) {
        if (!refusal.empty()) show(window, msg::kTitleError, refusal);
        return {};
      }
    }
  }
  std::vector<FieldChange> plan_changes;
  std::vector<float> chosen_new;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const bool chosen = changes[k].field == state.chosen.field;
    const ChosenField& stored = chosen ? state.chosen : old[k];
    plan_changes.push_back(FieldChange{changes[k].field, stored.values, changes[k].values,
                                       stored.distances, stored.header_bottom,
                                       stored.header_normal});
    if (chosen) chosen_new = changes[k].values;
  }
  return write_changes(state, window, options, plan_changes, std::move(chosen_new));
}

NumberedOutput backup_job(const AppState& state, WindowInterface& window, const std::string& folder,
                          std::int64_t size, std::int64_t first_number) {
  return make_backup(state, window, folder, size, first_number);
}

std::optional<std::pair<std::string_view, std::string>> backup_failure(
    const AppState& state, const NumberedOutput& backup) {
  std::optional<Refusal> refused = backup_refusal(state, backup);
  if (!refused) return std::nullopt;
  return std::pair{refused->title, refused->text};
}

bool confirm_write(const AppState& state, WindowInterface& window) {
  return may_write(state, window);
}

std::optional<std::string> write_failure_text(const PatchResult& result, const std::string& path,
                                              const std::string& backup) {
  return failure_text(result, path, backup);
}

}  // namespace lumaskop
