#include "app/commands.h"
#include "common/messages.h"

namespace lumaskop {

CommandOutcome ComputeCurve(AppState& state, WindowInterface& window) {
  if (state.layer_count < 1) {
    window.show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                        MessageButtons::ok);
    return {};
  }
  return {};
}

}  // namespace lumaskop
