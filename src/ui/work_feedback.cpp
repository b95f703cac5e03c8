// What the window shows while a command works: the busy cursor, no input to the window, and
// after a while a dialog with the work's progress and a button to stop it.

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commands.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace lumaskop {

// Shows how far a long piece of work has come, with a button to stop it while that is still
// possible. It never closes itself: Escape, the close button and "Abbrechen" only ask to
// stop, and only while the work can stop.
class WorkDialog final : public QDialog {
 public:
  explicit WorkDialog(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // Not modal: the main window already takes no input while it works, and a modal dialog
    // would make the system drop a close asked of the main window meanwhile.
    setWindowModality(Qt::NonModal);
    setObjectName(QStringLiteral("WorkDialog"));
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kSteps);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &WorkDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setMinimumWidth(text_->fontMetrics().averageCharWidth() * 60);
  }

  // Starts showing a piece of work of `total` units.
  void set_work(const QString& text, std::int64_t total, bool cancellable) {
    text_->setText(text);
    total_ = total;
    cancellable_ = cancellable;
    cancel_requested_ = false;
    cancel_->setVisible(cancellable);
    cancel_->setEnabled(cancellable);
    bar_->setValue(0);
  }

  void set_done(std::int64_t done) {
    if (total_ <= 0) return;
    const std::int64_t shown = std::clamp<std::int64_t>(done, 0, total_);
    bar_->setValue(static_cast<int>(shown * kSteps / total_));
  }

  // Whether the user asked to stop the work while it could stop.
  bool cancel_requested() const { return cancel_requested_; }

  void reject() override {
    if (!cancellable_) return;
    cancel_requested_ = true;
    cancel_->setEnabled(false);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    reject();
  }

 private:
  static constexpr int kSteps = 1000;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::int64_t total_ = 0;
  bool cancellable_ = false;
  bool cancel_requested_ = false;
};

void MainWindow::begin_busy() {
  if (busy_) return;
  busy_ = true;
  qApp->installEventFilter(this);
  open_shortcut_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  work_clock_.start();
  last_report_.invalidate();
  // Puts the cursor on the screen now: a command that reports no progress would not get
  // back to the event loop before it ends.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::end_busy() {
  if (!busy_) return;
  if (work_dialog_ != nullptr) work_dialog_->hide();
  work_cancellable_ = false;
  busy_outside_command_ = false;
  close_pending_ = false;
  QApplication::restoreOverrideCursor();
  open_shortcut_->setEnabled(true);
  qApp->removeEventFilter(this);
  busy_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // While a command works, this window takes no input (its own dialogs do); input is
  // dropped rather than kept for later, as a command's modal dialogs would drop it.
  if (!busy_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: break;
    default: return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget != nullptr && widget->window() == this;
}

MainWindow::ModalPause::ModalPause(MainWindow& w) : w_(w) {
  if (!w_.busy_) return;
  // Keys and clicks that arrived while the work kept the event loop waiting go where they
  // went during the work (dropped, or to the progress dialog), not to the dialog that opens
  // now: an Escape meant to stop the work must not close a "Fertig" unread.
  QCoreApplication::processEvents();
  if (w_.work_dialog_ != nullptr) w_.work_dialog_->hide();
  QApplication::restoreOverrideCursor();
}

MainWindow::ModalPause::~ModalPause() {
  if (!w_.busy_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The time the user spent in the dialog is not work.
  w_.work_clock_.start();
  w_.last_report_.invalidate();
}

void MainWindow::begin_work(const std::string& text, std::int64_t total, bool cancellable) {
  // Work outside a command (the open of a job named on the command line) is busy only
  // while it lasts.
  if (!busy_) {
    begin_busy();
    busy_outside_command_ = true;
  }
  work_text_ = to_qstring(text);
  work_total_ = total;
  work_cancellable_ = cancellable;
  if (work_dialog_ != nullptr) {
    work_dialog_->set_work(work_text_, work_total_, work_cancellable_);
  }
}

bool MainWindow::work_stopped() const {
  if (!work_cancellable_) return false;
  if (close_pending_ || ending_) return true;
  return work_dialog_ != nullptr && work_dialog_->cancel_requested();
}

bool MainWindow::work_progress(std::int64_t done) {
  if (!busy_) return !work_stopped();
  if (last_report_.isValid() && last_report_.elapsed() < kRepaintIntervalMs) return !work_stopped();
  last_report_.start();
  const bool shown = work_dialog_ != nullptr && work_dialog_->isVisible();
  if (!shown && work_clock_.elapsed() >= progress_delay_ms_) {
    if (work_dialog_ == nullptr) work_dialog_ = new WorkDialog(this);
    // The program's name only: during an open the window's title still names the job loaded
    // before, and the text says which file is read.
    work_dialog_->setWindowTitle(QString::fromUtf8(kAppTitle));
    work_dialog_->set_work(work_text_, work_total_, work_cancellable_);
    work_dialog_->show();
  }
  if (work_dialog_ != nullptr && work_dialog_->isVisible()) work_dialog_->set_done(done);
  // Draws the window and the dialog and lets the user press "Abbrechen"; input to this
  // window is filtered out meanwhile.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !work_stopped();
}

void MainWindow::end_work() {
  if (work_dialog_ != nullptr) work_dialog_->hide();
  work_cancellable_ = false;
  if (busy_outside_command_) end_busy();
}

void MainWindow::set_progress_delay(int milliseconds) { progress_delay_ms_ = milliseconds; }

}  // namespace lumaskop
