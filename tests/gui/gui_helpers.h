#pragma once
// Helpers for driving the real window in tests: finding controls, waiting for a condition and
// answering modal dialogs from a timer, with a watchdog that fails the test instead of hanging.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumaskop::gui_testing {

// The child of window whose "controlId" property is id, or nullptr.
inline QWidget* control(QWidget& window, int id) {
  for (QWidget* child : window.findChildren<QWidget*>()) {
    const QVariant v = child->property("controlId");
    if (v.isValid() && v.toInt() == id) return child;
  }
  return nullptr;
}

// Processes events until pred() holds or timeout_ms passed; returns pred().
inline bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000) {
  QDeadlineTimer deadline(timeout_ms);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline void send_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

// Runs steps one after another from a polling timer while the code under test sits in a modal
// dialog or in the command loop. A step returns true once it has done its part and false to
// be polled again. When the steps do not all finish in time, the watchdog records a failure,
// rejects every open dialog and closes `main_window` (if given) so the test comes back.
class StepDriver {
 public:
  using Step = std::function<bool()>;

  explicit StepDriver(std::vector<Step> steps, QWidget* main_window = nullptr,
                      int timeout_ms = 20000)
      : steps_(std::move(steps)), main_window_(main_window) {
    poll_.setInterval(15);
    QObject::connect(&poll_, &QTimer::timeout, [this] { tick(); });
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { give_up(); });
    poll_.start();
    watchdog_.start(timeout_ms);
  }

  ~StepDriver() {
    poll_.stop();
    watchdog_.stop();
  }

  // Whether every step ran.
  bool finished() const { return next_ >= steps_.size(); }
  std::size_t steps_done() const { return next_; }

 private:
  void tick() {
    if (busy_ || finished()) return;
    // A step may open a nested event loop (clicking a button that opens a dialog); this
    // timer must not re-enter it meanwhile.
    busy_ = true;
    const std::size_t index = next_;
    if (steps_[index]()) ++next_;
    busy_ = false;
    if (finished()) {
      poll_.stop();
      watchdog_.stop();
    }
  }

  void give_up() {
    poll_.stop();
    ADD_FAILURE() << "timed out waiting for step " << next_ + 1 << " of " << steps_.size();
    for (int guard = 0; guard < 10; ++guard) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) break;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    }
    if (main_window_ != nullptr) main_window_->close();
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> main_window_;
  QTimer poll_;
  QTimer watchdog_;
  bool busy_ = false;
};

// The active modal dialog as T, or nullptr.
template <class T>
T* active_modal() {
  return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Offscreen does not activate a new dialog by itself; a dialog that is not active would take
// the typed name as a folder to navigate to. Returns true once dialog is active.
inline bool make_active(QWidget* dialog) {
  if (dialog->isActiveWindow()) return true;
  dialog->activateWindow();
  return false;
}

// Types text into an open file dialog's name field and presses its Open button.
inline void type_and_accept(QFileDialog* dialog, const QString& text) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(text);
  if (edit->completer() != nullptr && edit->completer()->popup() != nullptr)
    edit->completer()->popup()->hide();
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  QPushButton* open = buttons->button(QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isEnabled());
  // Queued, so that a note the dialog opens in turn does not block the step that typed.
  QMetaObject::invokeMethod(open, &QPushButton::click, Qt::QueuedConnection);
}

// A step that answers the next file dialog with text (after it became active).
inline StepDriver::Step answer_file_dialog(QString text) {
  return [text] {
    QFileDialog* dialog = active_modal<QFileDialog>();
    if (dialog == nullptr || !make_active(dialog)) return false;
    type_and_accept(dialog, text);
    return true;
  };
}

}  // namespace lumaskop::gui_testing
