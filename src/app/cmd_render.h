#pragma once
// A layer's image or one of the header's previews written as a PNG file.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "model/app_state.h"
#include "slice/preview.h"

namespace lumaskop {

// The refusal of a layer number the file does not have, as the caller wrote it.
std::string missing_layer_text(std::string_view layer, std::int32_t layer_count);

// Writes layer `layer` (1 to layer_count) of the loaded file as an 8-bit grey PNG, exactly
// the decoded grey values, into a new file at path.
// An existing file is never replaced, and a failure leaves no file behind. Failures (a layer
// outside the file, a damaged image, the file or the PNG) are shown as messages.
CommandOutcome RenderLayer(const AppState& state, WindowInterface& window, std::int64_t layer,
                           const std::string& path);

// Writes the header's small or big preview of the loaded file as an 8-bit RGB PNG into a new
// file at path, under the same rules as RenderLayer.
CommandOutcome RenderPreview(const AppState& state, WindowInterface& window, PreviewKind kind,
                             const std::string& path);

}  // namespace lumaskop
