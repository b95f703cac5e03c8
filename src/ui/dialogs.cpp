// The window's two modal dialogs: the message box and the open dialog.

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <clocale>

#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace lumaskop {
namespace {

// The open dialog's size in 96-dpi pixels.
constexpr int kFileDialogWidth = 900;
constexpr int kFileDialogHeight = 560;

// A message box for one outcome: plain text, no icon, no icons on its buttons.
void prepare_message_box(QMessageBox& box, const QString& title, const QString& text) {
  box.setWindowTitle(title);
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setWindowModality(Qt::ApplicationModal);
  // The texts break their lines themselves; Qt would wrap any line wider than 500 pixels
  // again. A label at least as wide as the widest line (within the screen) keeps them whole.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    const QScreen* screen = box.screen();
    const int limit = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
    label->setMinimumWidth(std::min(widest + 1, limit));
  }
}

void clear_button_icons(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
}

// The open dialog. The name typed into it need not exist, but its folder must: a name in a
// missing folder keeps the dialog open with a note, as the system's own dialogs do.
class OpenFileDialog final : public QFileDialog {
 public:
  OpenFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.exists() && !QFileInfo(info.absolutePath()).isDir()) {
        QMessageBox box(this);
        prepare_message_box(
            box, windowTitle(),
            QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name "
                            "was given.")
                .arg(QDir::toNativeSeparators(info.absolutePath())));
        box.setStandardButtons(QMessageBox::Ok);
        clear_button_icons(box);
        box.exec();
        return;
      }
    }
    QFileDialog::accept();
  }
};

// Lets the detail view of the open dialog show whole sizes, types and dates.
void fit_detail_columns(QFileDialog& dialog) {
  // Qt's own dialog gives the size, type and date columns fixed widths that cut their texts
  // ("217...MiB"); they follow their contents instead, and the name takes the rest. A native
  // dialog has no such view and sizes its columns itself.
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

}  // namespace

QStringList name_filters_from_pattern(const std::string& pattern) {
  QStringList parts = to_qstring(pattern).split(QLatin1Char('|'));
  QStringList filters;
  // Descriptions and patterns alternate; a description without a pattern is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString glob = p.trimmed();
      if (glob.isEmpty()) continue;
#ifndef Q_OS_WIN
      // "*.*" means every file to the user; as a POSIX glob it would skip names without a dot.
      if (glob == QLatin1String("*.*")) glob = QStringLiteral("*");
#endif
      patterns << glob;
    }
    if (patterns.isEmpty()) continue;
    // Qt filters on the last parenthesised group of a name filter. Appending the patterns as
    // that group, and hiding the details in the dialog, shows the description exactly as
    // given (which may itself name the patterns, as "GOO-Dateien (*.goo)" does).
    filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters;
}

void MainWindow::remember_chosen_file(const std::string& path) {
  dialog_folder_ = QFileInfo(to_qstring(path)).absolutePath();
}

Answer MainWindow::show_message(const std::string& title, const std::string& text,
                                MessageButtons buttons) {
  // The program is being ended: nobody is there to answer.
  if (ending_) return buttons == MessageButtons::ok ? Answer::ok : Answer::no;
  ModalPause pause(*this);
  QMessageBox box(this);
  prepare_message_box(box, to_qstring(title), to_qstring(text));
  QPushButton* yes = nullptr;
  if (buttons == MessageButtons::yes_no) {
    yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
  } else {
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
  }
  clear_button_icons(box);
  box.exec();
  if (buttons == MessageButtons::ok) return Answer::ok;
  return box.clickedButton() == yes && yes != nullptr ? Answer::yes : Answer::no;
}

std::string MainWindow::choose_file(const std::string& title, const std::string& pattern) {
  return run_file_dialog(title, pattern, false);
}

std::string MainWindow::choose_save_file(const std::string& title, const std::string& pattern) {
  return run_file_dialog(title, pattern, true);
}

std::string MainWindow::run_file_dialog(const std::string& title, const std::string& pattern,
                                        bool save) {
  if (ending_) return {};
  ModalPause pause(*this);
  OpenFileDialog dialog(this, to_qstring(title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (save) {
    // An existing file is never replaced (the command says so): no question about it here.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
  }
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  // Qt's dialogs have no read-only check box to hide, and they never change the process's
  // working directory. The dialog starts in the folder of the file chosen last in this run,
  // the first time in the user's home folder, and lists names with sizes and dates.
  const QString home = QDir::homePath();
  dialog.setDirectory(!dialog_folder_.isEmpty() && QDir(dialog_folder_).exists() ? dialog_folder_
                                                                                 : home);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(file_dialog_size());
  fit_detail_columns(dialog);
  const QStringList filters = name_filters_from_pattern(pattern);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  }
  dialog.setWindowModality(Qt::ApplicationModal);
  const int result = dialog.exec();
  // A native dialog may load the user's locale; numbers are always written and read with ".".
  std::setlocale(LC_NUMERIC, "C");
  if (result != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  // Qt writes "/" on every system; messages and file names show the system's own separator.
  const std::string chosen =
      to_utf8(QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath()));
  remember_chosen_file(chosen);
  return chosen;
}

QSize MainWindow::file_dialog_size() const {
  // Wide enough for long names next to the size, type and date columns, within the screen.
  QSize size(scaled(kFileDialogWidth), scaled(kFileDialogHeight));
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
  return size;
}

}  // namespace lumaskop
