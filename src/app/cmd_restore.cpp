/*
 * Compares a backup with its job and puts the backup back into the job in place. CompareJobs opens
 * both files through the GOO start check, compares them under a progress window and turns read
 * failures into messages. prepare_restore picks the newest backup when none is named, treats the
 * same file as equal and refuses any difference a patch cannot write. restore_backup asks, backs
 * up the current job under the next number and patches only the differing bytes. ShowChanges and
 * RestoreLoadedJob first check backup_unavailable_text and pause the area walk while the files are
 * read.
 */
#include "app/cmd_restore.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/area_service.h"
#include "app/patch_steps.h"
#include "common/messages.h"
#include "common/text.h"
#include "output/naming.h"
#include "output/restore.h"
#include "slice/goo_gate.h"

namespace lumaskop {
namespace {

constexpr const char* kCompareWork = "Die Dateien werden verglichen...";
constexpr const char* kRestoreWork = "Die Sicherung wird zurueckgespielt...";
constexpr const char* kEqualText = "Datei und Sicherung sind gleich; nichts zu tun.";
constexpr const char* kChangesTitle = "Aenderungen";
constexpr const char* kRestoreTitle = "Sicherung zurueckspielen";
// How many differences the question before a restore lists; the list shows them all.
constexpr std::size_t kAskedLines = 12;

// Every message here has only an OK button, so its answer is ignored.
void show(WindowInterface& window, std::string_view title, const std::string& text) {
  window.show_message(std::string(title), text, MessageButtons::ok);
}

// A job opened and passed through the gate, its header read.
struct OpenedJob {
  // Stays open after open_job so the comparison can read it; CompareJobs closes it.
  platform::File file;
  SliceHeader header;
};

// Opens the job at path as the open does; its refusal text, or "" when job holds it.
std::string open_job(const std::string& path, platform::ReadSharing sharing, OpenedJob& job) {
  auto opened = platform::open_read(path, sharing);
  if (!opened) return open_failure_text(path, opened.error().code);
  job.file = std::move(opened.value());
  SliceReader reader(job.file);
  HeaderFieldPositions positions;
  // The field positions are only needed by read_goo_start and are dropped afterwards.
  const GooStart start = read_goo_start(reader, job.file.size(), job.header, positions);
  // The refusal is the same text a normal open shows for this file.
  if (start.fault != GooStartFault::none) {
    return goo_start_refusal(start, path, job.file.size(), reader.error());
  }
  return {};
}

// The message when a backup is not the same job: the first difference a patch cannot have
// made, with its byte offset.
std::string foreign_text(const std::string& backup, const std::string& path,
                         const Difference& first) {
  std::string line = difference_line(first);
  // The lines about other bytes name their offset already.
  if (line.find("Byte-Offset") == std::string::npos) {
    // For example, a difference at offset 4096 gains " (Byte-Offset 4096)" in format_integer's
    // form.
    line += " (Byte-Offset " + format_integer(first.offset) + ")";
  }
  return "Die Sicherung gehoert nicht zu dieser Datei und wird nicht zurueckgespielt:\n" + backup +
         "\nDatei:\n" + path + "\n\nErster Unterschied, den kein Patch schreibt:\n" + line +
         "\n\nEs wurde nichts geaendert und keine Sicherung angelegt.";
}

// The number the job's next backup takes so that it is its newest: one above the highest
// there.
std::int64_t next_backup_number(const std::string& folder, const std::string& path) {
  // No backup yet gives 1; backups numbered 3 and 7 give 8.
  const std::optional<FoundBackup> found = newest_backup(folder, path);
  // A highest number at the int64 maximum also gives 1 instead of overflowing.
  if (!found || found->number == std::numeric_limits<std::int64_t>::max()) return 1;
  return found->number + 1;
}

// The heading of the list of differences.
std::string changes_heading(const std::string& backup, const std::string& path,
                            const std::vector<Difference>& differences) {
  return "Sicherung (links):\n" + backup + "\nGeladene Datei (rechts):\n" + path + "\n\n" +
         diff_total_line(differences);
}

// The first differences and the closing line, for the question before a restore.
std::string asked_lines(const std::vector<Difference>& differences) {
  std::string out;
  // With 30 differences, 12 lines are listed, then "...", then the total line; with 5, all 5 are
  // listed and no "..." follows.
  const std::size_t shown = std::min(differences.size(), kAskedLines);
  for (std::size_t i = 0; i < shown; ++i) out += difference_line(differences[i]) + "\n";
  if (shown < differences.size()) out += "...\n";
  return out + diff_total_line(differences);
}

}  // namespace

JobComparison CompareJobs(WindowInterface& window, const std::string& path_a,
                          platform::ReadSharing sharing_a, const std::string& path_b,
                          platform::ReadSharing sharing_b) {
  JobComparison c;
  OpenedJob a;
  OpenedJob b;
  std::string refusal = open_job(path_a, sharing_a, a);
  // B is opened only when A opened; only the first refusal is shown.
  if (refusal.empty()) refusal = open_job(path_b, sharing_b, b);
  if (!refusal.empty()) {
    show(window, msg::kTitleError, refusal);
    c.status = CompareStatus::not_a_job;
    return c;
  }
  // Taken before the compare so that a restore writes to exactly this file and backs up exactly
  // this many bytes.
  c.identity_b = b.file.identity();
  c.size_b = b.file.size();
  WorkScope work(window);
  window.begin_work(kCompareWork, std::min(a.header.layer_count, b.header.layer_count), true);
  c.diff = compare_jobs(a.file, a.header, b.file, b.header, progress_to(window));
  (void)a.file.close();  // only read: a failed close loses nothing
  (void)b.file.close();
  // Any other diff status leaves status at compared; a stop shows no message.
  if (c.diff.status == DiffStatus::stopped) {
    c.status = CompareStatus::stopped;
  } else if (c.diff.status == DiffStatus::read_failed) {
    // failed_in_b picks which of the two paths the message names.
    show(window, msg::kTitleError,
         "Datei konnte nicht gelesen werden:\n" + (c.diff.failed_in_b ? path_b : path_a) +
             msg::os_error_piece(c.diff.code));
    c.status = CompareStatus::failed;
  }
  return c;
}

std::optional<std::string> newest_backup_of(const std::string& path,
                                            const CommandOptions& options) {
  std::optional<FoundBackup> found = newest_backup(resolve_output_folder(options.output_dir), path);
  if (!found) return std::nullopt;
  return std::move(found->path);
}

std::string no_backup_text(const std::string& path, const CommandOptions& options) {
  return "Keine Sicherung von " + file_stem(path) + " gefunden in " +
         resolve_output_folder(options.output_dir);
}

RestoreCheck prepare_restore(WindowInterface& window, const std::string& path,
                             const std::string& backup, const CommandOptions& options,
                             platform::ReadSharing sharing, PreparedRestore& prepared) {
  // Both paths are set before any refusal, so the caller sees which backup was checked.
  prepared.path = path;
  prepared.backup = backup;
  // An empty backup path means the job's newest backup in the output folder.
  if (prepared.backup.empty()) {
    std::optional<std::string> newest = newest_backup_of(path, options);
    if (!newest) {
      show(window, msg::kTitleHint, no_backup_text(path, options));
      return RestoreCheck::refused;
    }
    prepared.backup = std::move(*newest);
  }
  // The very same file cannot differ (and would not open twice without sharing).
  const auto job_id = platform::path_identity(path);
  const auto backup_id = platform::path_identity(prepared.backup);
  // When either identity cannot be found, the files are compared as usual.
  if (job_id && backup_id && job_id.value() == backup_id.value()) {
    show(window, msg::kTitleHint, kEqualText);
    return RestoreCheck::equal;
  }
  prepared.comparison =
      CompareJobs(window, prepared.backup, platform::ReadSharing::shared, path, sharing);
  // CompareJobs has already shown any message; a stopped compare ends quietly.
  if (prepared.comparison.status != CompareStatus::compared) return RestoreCheck::refused;
  const std::vector<Difference>& differences = prepared.comparison.diff.differences;
  // A foreign difference refuses the backup even when other differences could be patched.
  if (const std::optional<Difference> foreign = first_foreign_difference(differences)) {
    show(window, msg::kTitleError, foreign_text(prepared.backup, path, *foreign));
    return RestoreCheck::refused;
  }
  if (differences.empty()) {
    show(window, msg::kTitleHint, kEqualText);
    return RestoreCheck::equal;
  }
  return RestoreCheck::ready;
}

CommandOutcome restore_backup(WindowInterface& window, const PreparedRestore& prepared,
                              const CommandOptions& options) {
  // The job as it was compared: the copy and the write go to that very file only.
  AppState job;
  // Only the path, the identity found at compare time and a layer count of 1 are set;
  // confirm_write gets this job instead of the loaded state.
  job.path = prepared.path;
  job.identity = prepared.comparison.identity_b;
  job.layer_count = 1;
  if (!confirm_write(job, window)) return {};

  const std::string folder = resolve_output_folder(options.output_dir);
  // Built before the backup: once the job is backed up, nothing is left to run out of memory.
  const PatchPlan plan = restore_plan(prepared.comparison.diff.differences);
  WorkScope work(window);
  // The job is copied at the size seen during the compare, under a number above every existing
  // backup.
  const NumberedOutput backup = backup_job(job, window, folder, prepared.comparison.size_b,
                                           next_backup_number(folder, prepared.path));
  if (auto failure = backup_failure(job, backup)) {
    // An empty text means the failure needs no message.
    if (!failure->second.empty()) show(window, failure->first, failure->second);
    return {};
  }
  window.begin_work(kRestoreWork, patch_work_units(plan), false);
  // The identity makes the patch write only the file that was compared.
  const PatchResult result = patch_file(prepared.path, plan, job.identity, progress_to(window));
  if (std::optional<std::string> failed = write_failure_text(result, prepared.path, backup.path)) {
    show(window, msg::kTitleError, *failed);
    // Done stays false, but the new backup's path is still returned because that backup exists.
    return {false, backup.path};
  }
  show(window, msg::kTitleDone,
       "Die Sicherung wurde in die Datei zurueckgespielt:\n" + prepared.backup + "\n-> " +
           prepared.path + "\n\nDer Stand davor ist gesichert unter:\n" + backup.path);
  return {true, backup.path};
}

CommandOutcome ShowChanges(AppState& state, WindowInterface& window,
                           const CommandOptions& options) {
  // The walk yields while both files are read and resumes when this command ends.
  const AreaWalkPause pause(window);
  if (std::string why = backup_unavailable_text(state, options); !why.empty()) {
    show(window, msg::kTitleHint, why);
    return {};
  }
  // backup_unavailable_text has just found a backup, so newest_backup_of returns one here.
  const std::string backup = *newest_backup_of(state.path, options);
  const JobComparison c =
      CompareJobs(window, backup, platform::ReadSharing::shared, state.path, state.read_sharing);
  if (c.status != CompareStatus::compared) return {};
  std::string lines;
  for (const Difference& d : c.diff.differences) lines += difference_line(d) + "\n";
  // A job identical to its backup still opens the list, with this single line.
  if (lines.empty()) lines = "Keine Unterschiede.\n";
  window.show_lines(kChangesTitle, changes_heading(backup, state.path, c.diff.differences), lines);
  return {true, {}};
}

CommandOutcome RestoreLoadedJob(AppState& state, WindowInterface& window,
                                const CommandOptions& options) {
  {
    // The pause ends with this block, before the job is loaded again by open_slice_path, which
    // pauses the walk itself.
    const AreaWalkPause pause(window);
    if (std::string why = backup_unavailable_text(state, options); !why.empty()) {
      show(window, msg::kTitleHint, why);
      return {};
    }
    PreparedRestore prepared;
    // The empty backup path selects the newest backup; any result other than ready has already
    // been reported.
    if (prepare_restore(window, state.path, {}, options, state.read_sharing, prepared) !=
        RestoreCheck::ready) {
      return {};
    }
    const std::string question = "Diese Sicherung in die Datei zurueckspielen?\n" +
                                 prepared.backup + "\n-> " + state.path +
                                 "\n\nUnterschiede (Sicherung -> Datei jetzt):\n" +
                                 asked_lines(prepared.comparison.diff.differences) +
                                 "\n\nDer jetzige Stand wird vorher gesichert.";
    if (window.show_message(kRestoreTitle, question, MessageButtons::yes_no) != Answer::yes) {
      return {};
    }
    // A refused write or a failed backup leaves the loaded state untouched.
    if (!restore_backup(window, prepared, options).done) return {};
  }
  // The job now holds the backup's values: loaded again, the views show them.
  const std::string path = state.path;
  // The job is reopened with the same sharing it was loaded with.
  return open_slice_path(state, window, path, state.read_sharing);
}

std::string backup_unavailable_text(const AppState& state, const CommandOptions& options) {
  // A state without a path or without layers counts as nothing loaded.
  if (state.path.empty() || state.layer_count < 1) return std::string(msg::kLoadFileFirst);
  if (!newest_backup_of(state.path, options)) return no_backup_text(state.path, options);
  return {};
}

}  // namespace lumaskop
