#pragma once
// The strict file check as a command: the file is opened as the window opens it, and a file
// that cannot be opened or read is reported as a message.

#include <string>

#include "analysis/slice_texts.h"
#include "app/window_port.h"
#include "platform/file.h"

namespace lumaskop {

// What checking a file gave; done is false when it could not be opened or read to the end.
struct CheckOutcome {
  bool done = false;
  CheckResult result;
};

// Checks the slice file at path from front to back without loading it, opened beside other
// readers when sharing says so.
CheckOutcome CheckSliceFile(WindowInterface& window, const std::string& path,
                            platform::ReadSharing sharing = platform::ReadSharing::exclusive);

}  // namespace lumaskop
