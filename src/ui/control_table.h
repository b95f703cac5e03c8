#pragma once
// The main window's controls as a table: each control's number, name, kind, place at the
// default client size, first text and how it follows a larger window.

#include <QRect>
#include <QSize>
#include <array>
#include <cstddef>

namespace lumaskop {

// How a control follows a client area larger than the default, along one axis: it keeps its
// place, moves by the extra size, or grows by it.
enum class Follow { stay, move, grow };

// A control's place when the client area is `extra` larger than the default (a smaller area
// counts as the default: it scrolls instead).
QRect followed_rect(const QRect& place, Follow x, Follow y, QSize extra);

enum class ControlKind { button, layer_list, summary, label, combo_box, field, value_box };

// One control: its number, object name, kind, place and size in 96-dpi pixels at the default
// client size, its first text, and how it follows a larger window along x and y. The order of
// the table is the creation order and so the Tab order.
struct ControlLayout {
  int id;
  const char* name;
  ControlKind kind;
  int x, y, width, height;
  const char* text;
  Follow follow_x = Follow::stay;
  Follow follow_y = Follow::stay;
};

// How many controls the window has.
inline constexpr std::size_t kControlCount = 27;

extern const std::array<ControlLayout, kControlCount> kControls;

// The hint text is the table's last control: its height follows its text.
inline constexpr std::size_t kHintIndex = kControlCount - 1;

// The curve type box's items, in the order of the curve type numbers.
extern const std::array<const char*, 5> kCurveTypeItems;

// The client area's default size in 96-dpi pixels.
inline constexpr int kClientWidth = 980;
inline constexpr int kClientHeight = 650;
// The room kept below the hint text: the hint's four lines at the usual message font then
// still fit the 650-pixel client area; a larger font makes the client area taller instead.
inline constexpr int kBottomMargin = 2;
// How far short of its default size the client area may be without scroll bars, in logical
// pixels: what a window manager's rounding on a scaled screen takes (within the margins).
inline constexpr int kRoundingSlack = 2;
// How small the user may make the window (within a smaller screen, smaller still).
inline constexpr int kMinimumWidth = 640;
inline constexpr int kMinimumHeight = 480;

}  // namespace lumaskop
