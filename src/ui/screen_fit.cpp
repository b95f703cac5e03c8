/*
 * Sizes and places top-level windows within a screen's available area. fitted_client_size holds
 * the size rule and initial_frame_position the centring; open_inside_screen applies them before
 * showing with a style-estimated frame, and keep_frame_inside_screen after showing with the real
 * frame.
 */
#include "ui/screen_fit.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace lumaskop {

QSize fitted_client_size(QSize client, QSize frame_extra, const QRect& screen_area) {
  if (!screen_area.isValid()) return client;
  // Room is clamped to 1x1 so a frame larger than the screen never yields an empty size; e.g. area
  // 1920x1080, extra 0x30, client 2000x1200 gives 1920x1050.
  const QSize room = (screen_area.size() - frame_extra).expandedTo(QSize(1, 1));
  return client.boundedTo(room);
}

QPoint initial_frame_position(QSize frame, const QRect& screen_area) {
  // A frame wider or taller than the area gets a negative half, clamped to 0, so it starts at that
  // edge.
  const int x = screen_area.left() + std::max(0, (screen_area.width() - frame.width()) / 2);
  const int y = screen_area.top() + std::max(0, (screen_area.height() - frame.height()) / 2);
  return {x, y};
}

QSize estimated_frame_extra(const QWidget& window) {
  const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
  return {2 * border, title + 2 * border};
}

void open_inside_screen(QWidget& window, QSize wanted, QSize least, const QScreen* screen) {
  const QSize extra = estimated_frame_extra(window);
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QSize client = fitted_client_size(wanted, extra, area);
  window.setMinimumSize(fitted_client_size(least, extra, area));
  window.resize(client);
  if (screen != nullptr) window.move(initial_frame_position(client + extra, area));
}

bool keep_frame_inside_screen(QWidget& window, QSize least) {
  const QScreen* s = window.screen();
  // Maximized and full-screen windows keep the window system's placement.
  if (s == nullptr || window.isMaximized() || window.isFullScreen()) return false;
  const QRect area = s->availableGeometry();
  const QRect frame = window.frameGeometry();
  const QSize extra = (frame.size() - window.size()).expandedTo(QSize(0, 0));
  if (area.contains(frame)) return false;
  window.setMinimumSize(fitted_client_size(least, extra, area));
  const QSize client = fitted_client_size(window.size(), extra, area);
  window.resize(client);
  window.move(initial_frame_position(client + extra, area));
  return true;
}

}  // namespace lumaskop
