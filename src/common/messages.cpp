#include "common/messages.h"

#include "common/text.h"

namespace lumaskop::msg {

std::string os_error_piece(int code) {
  return "\n(Windows-Fehlercode: " + format_integer(code) + ")";
}

}  // namespace lumaskop::msg
