/*
 * Checks the slice file at path in a single pass through check_slice_file on a handle opened with
 * the given sharing, then closes that handle. A failed open or a read error is shown as an error
 * message, and the outcome reports not done.
 */
#include "app/cmd_check.h"

#include "app/commands.h"
#include "common/messages.h"
#include "platform/file.h"

namespace lumaskop {

CheckOutcome CheckSliceFile(WindowInterface& window, const std::string& path,
                            platform::ReadSharing sharing) {
  auto opened = platform::open_read(path, sharing);
  if (!opened) {
    window.show_message(std::string(msg::kTitleError), open_failure_text(path, opened.error().code),
                        MessageButtons::ok);
    return {};
  }
  CheckOutcome outcome{true, check_slice_file(opened.value())};
  (void)opened.value().close();  // only read: a failed close loses nothing
  if (outcome.result.read_error != platform::kNoError) {
    window.show_message(std::string(msg::kTitleError),
                        "Datei konnte nicht gelesen werden:\n" + path +
                            msg::os_error_piece(outcome.result.read_error),
                        MessageButtons::ok);
    // The findings are kept, but a read error means the check did not reach the end.
    outcome.done = false;
  }
  return outcome;
}

}  // namespace lumaskop
