#pragma once
// The steps of writing into a job that the patch and the restore of a backup share: the
// numbered backup, the question before a read-only file is written, and the texts for a write
// that did not end well.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/window_port.h"
#include "model/app_state.h"
#include "output/naming.h"
#include "output/patch.h"

namespace lumaskop {

// Backs up the job at state.path (which must still be the file state.identity names) into
// folder as a patch does: copied under a hidden name, flushed, then given the first free name
// <stem>_backup_<n>.goo with n from first_number on, never replacing anything.
NumberedOutput backup_job(const AppState& state, WindowInterface& window, const std::string& folder,
                          std::int64_t size, std::int64_t first_number = 1);

// Why a backup does not let the work go on (title and text), or nullopt when it is complete;
// an empty text when the user stopped it.
std::optional<std::pair<std::string_view, std::string>> backup_failure(
    const AppState& state, const NumberedOutput& backup);

// Asks before the read-only file at state.path is written and clears its attribute on Yes;
// false when the answer was No. A file that is not read-only is not asked about.
bool confirm_write(const AppState& state, WindowInterface& window);

// The error text for how patch_file ended, naming the backup; nullopt when it was written.
std::optional<std::string> write_failure_text(const PatchResult& result, const std::string& path,
                                              const std::string& backup);

}  // namespace lumaskop
