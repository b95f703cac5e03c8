#pragma once
// Undo through the backups: comparing two jobs, finding a job's newest backup and putting a
// backup back into the job in place, as a patch writes.

#include <optional>
#include <string>

#include "analysis/job_diff.h"
#include "app/commands.h"
#include "app/window_port.h"
#include "model/app_state.h"
#include "platform/file.h"

namespace lumaskop {

// How comparing two files went.
enum class CompareStatus {
  compared,   // diff holds the differences
  not_a_job,  // a file could not be opened or read as a job (the open's message was shown)
  failed,     // reading failed on the way (shown)
  stopped,    // the user stopped it
};

struct JobComparison {
  CompareStatus status = CompareStatus::compared;
  JobDiff diff;
  platform::FileIdentity identity_b;  // which file B was when it was read
  std::int64_t size_b = 0;
};

// Opens the jobs at path_a and path_b as the open does (same refusals, shown as its messages)
// and compares them, each read once from front to back.
JobComparison CompareJobs(WindowInterface& window, const std::string& path_a,
                          platform::ReadSharing sharing_a, const std::string& path_b,
                          platform::ReadSharing sharing_b);

// The newest backup (highest n) of the job at path in the output folder (or options'
// folder), or nullopt.
std::optional<std::string> newest_backup_of(const std::string& path,
                                            const CommandOptions& options = {});

// The text that says no backup of the job at path is in the output folder.
std::string no_backup_text(const std::string& path, const CommandOptions& options = {});

// A restore, checked and ready to be written.
struct PreparedRestore {
  std::string path;    // the job
  std::string backup;  // the backup to put back
  JobComparison comparison;
};

// What preparing a restore found.
enum class RestoreCheck {
  ready,    // the backup is the same job; restore_backup may write it
  equal,    // nothing differs (said in a message)
  refused,  // no backup, a foreign backup, a file that cannot be read (said in a message)
};

// Finds the backup (backup, or the newest of the job), compares it with the job at path (opened
// as sharing says) and refuses a backup that is not the same job: another layer count, another
// image, or any differing byte that a patch cannot write; the message names the first such
// difference and its byte offset. Nothing is written.
RestoreCheck prepare_restore(WindowInterface& window, const std::string& path,
                             const std::string& backup, const CommandOptions& options,
                             platform::ReadSharing sharing, PreparedRestore& prepared);

// Puts the prepared backup back: asks before a read-only job is written (before any backup),
// backs the job up first (under a number above every backup of it there, so the next restore
// brings this state back), then writes only the differing bytes in place through the patch's
// plan, lock, flush and undo on failure. written_path is the job's new backup.
CommandOutcome restore_backup(WindowInterface& window, const PreparedRestore& prepared,
                              const CommandOptions& options);

// The window's "Aenderungen anzeigen...": the differences between the loaded job's newest
// backup and the job, as a list.
CommandOutcome ShowChanges(AppState& state, WindowInterface& window,
                           const CommandOptions& options = {});

// The window's "Sicherung zurueckspielen...": asks with the differences, puts the newest
// backup back and loads the job again.
CommandOutcome RestoreLoadedJob(AppState& state, WindowInterface& window,
                                const CommandOptions& options = {});

// Why the loaded job has nothing to show or restore ("" when it has a backup): no job loaded,
// or no backup of it in the output folder.
std::string backup_unavailable_text(const AppState& state, const CommandOptions& options = {});

}  // namespace lumaskop
