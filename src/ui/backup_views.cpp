// The window's way back through the backups: the two buttons under the list, whether they can
// be used for the loaded job, and the list of what differs from its newest backup.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/cmd_restore.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace lumaskop {

// Each button keeps its control id in the "controlId" property and, on a click, only queues a
// control_activated event with that id, so the work runs where the window handles its other
// events; autoDefault is off so that Enter in a field never presses it.
void MainWindow::make_backup_buttons() {
  const auto make = [this](const QString& text, const char* name, int id) {
    auto* button = new PushButton(text, client_);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("controlId", id);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] {
      queue_event({EventKind::control_activated, id});
    });
    return button;
  };
  changes_button_ =
      make(QStringLiteral("Aenderungen anzeigen..."), "ShowChangesButton", kShowChangesButtonId);
  restore_button_ =
      make(QStringLiteral("Sicherung zurueckspielen..."), "RestoreButton", kRestoreButtonId);
  // Gives both buttons their enabled state and tooltip for the job as it stands when they are
  // made.
  update_backup_buttons();
}

void MainWindow::place_backup_buttons(QSize extra) {
  // Returns while the buttons are not built yet, since placing can run before make_backup_buttons.
  if (changes_button_ == nullptr) return;
  // In the room under the list and the line that tells how far its areas are known.
  const int top =
      area_status_ != nullptr ? area_status_->geometry().bottom() + 1 + scaled(4) : scaled(590);
  const QRect changes(scaled(10), top, scaled(200), scaled(26));
  const QRect restore(scaled(220), top, scaled(220), scaled(26));
  changes_button_->setGeometry(followed_rect(changes, Follow::stay, Follow::stay, extra));
  restore_button_->setGeometry(followed_rect(restore, Follow::stay, Follow::stay, extra));
}

void MainWindow::update_backup_buttons() {
  if (changes_button_ == nullptr) return;
  // With no job shown (shown_ null), a default AppState is asked instead, so the buttons still get
  // a reason.
  const AppState empty;
  const std::string why = backup_unavailable_text(shown_ != nullptr ? *shown_ : empty);
  // An empty text from backup_unavailable_text means usable; a non-empty one becomes the tooltip
  // of both disabled buttons and says why.
  const bool usable = why.empty();
  const QString tip = usable ? QString() : to_qstring(why);
  for (QPushButton* b : {changes_button_, restore_button_}) {
    b->setEnabled(usable);
    b->setToolTip(tip);
  }
}

void MainWindow::show_lines(const std::string& title, const std::string& heading,
                            const std::string& lines) {
  // Once ending_ is set no dialog opens; ModalPause is held for as long as exec() blocks below.
  if (ending_) return;
  ModalPause pause(*this);
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("LinesDialog"));
  dialog.setWindowTitle(to_qstring(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* head = new QLabel(to_qstring(heading), &dialog);
  head->setTextFormat(Qt::PlainText);
  head->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(head);
  auto* list = new QPlainTextEdit(&dialog);
  list->setObjectName(QStringLiteral("LinesList"));
  list->setReadOnly(true);
  // NoWrap keeps each line of the list on one row.
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  list->setPlainText(to_qstring(lines));
  layout->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  for (QAbstractButton* b : buttons->buttons()) b->setIcon(QIcon());
  // The Close button is the box's reject role, so it ends exec() through reject().
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(scaled(640), scaled(420));
  dialog.exec();
}

}  // namespace lumaskop
