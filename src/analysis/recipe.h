#pragma once
// Recipes: a text file of curve steps, one field each, that are computed on a job and written
// into it together. One line per step, "FIELD CURVE [key=value ...]", the keys being the
// command line's curve options without their dashes; blank lines and "#" lines are ignored,
// and one "delay-mode=0|1" line may say the delay mode the write sets.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/curve_inputs.h"
#include "model/layer_fields.h"
#include "model/view_data.h"

namespace lumaskop {

// One step: a field, its curve and the keys the line gives, as typed.
struct RecipeStep {
  std::int64_t line = 0;  // its line in the recipe, from 1
  LayerField field = LayerField::exposure;
  CurveType curve = CurveType::Linear;
  // start, end, from, to, gamma, in InputField's order; a key not given takes the job's default.
  std::array<std::optional<std::string>, kInputFieldCount> texts;
  std::optional<std::string> steps;
  // The curve file as written and as found: relative to the recipe's folder.
  std::optional<std::string> file;
  std::string file_path;
  std::optional<AreaSource> area_of;
  std::optional<std::string> area_min;
  std::optional<std::string> area_max;
};

struct Recipe {
  std::optional<std::uint8_t> delay_mode;  // a "delay-mode=" line
  std::vector<RecipeStep> steps;           // in the recipe's order, each field at most once
};

// A recipe as read, or why it is refused ("Rezept <path>, Zeile N: <what>").
struct RecipeRead {
  Recipe recipe;
  std::string refusal;  // empty: read
};

// The curve's name in a recipe line ("linear", "gamma", "steps", "file", "area").
std::string_view recipe_curve_name(CurveType curve);

// Why the values of step cannot be computed on any job, in the command line's words for a
// refused value; "" when each value it gives can be read. Everything a step can be refused
// for without a job is looked at here, before any job is touched.
std::string check_step_values(const RecipeStep& step);

// Reads recipe text; path names the recipe in refusals, and a curve file's path is taken
// relative to its folder.
RecipeRead parse_recipe(std::string_view text, const std::string& path);

// Reads and parses the recipe file at path (at most kRecipeMaxBytes bytes).
RecipeRead read_recipe_file(const std::string& path);

// The largest recipe file that is read; anything longer is no recipe.
inline constexpr std::int64_t kRecipeMaxBytes = 1 << 20;

// The command inputs of step on a job: the keys it gives, and for the others what the fields
// show on that job (shown: start, end, from and to; gamma "1.0", steps "5").
CommandInputs step_inputs(const RecipeStep& step, const CurveInputTexts& shown);

// A recipe line for the inputs a field's curve was computed from: every key its curve takes.
// A curve file is named by its absolute path.
std::string recipe_line(LayerField field, const CommandInputs& inputs);

}  // namespace lumaskop
