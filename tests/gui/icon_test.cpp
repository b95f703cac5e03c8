// The program's own icon: drawn from its SVG at every size a desktop asks for, and carried by
// the main window and by both kinds of dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>

#include "gui_helpers.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::StepDriver;

TEST(ProgramIcon, RendersAtEverySizeWithTransparentCorners) {
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull()) << "no application icon (resource or Qt SVG plugin missing?)";
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("lumaskop"));

  for (int size : {16, 24, 48, 256}) {
    SCOPED_TRACE(size);
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    ASSERT_EQ(image.size(), QSize(size, size));
    // The rounded plate leaves the corners clear and covers the middle: the drawing itself,
    // not an empty pixmap.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
  }
}

TEST(ProgramIcon, WindowMessageBoxAndFileDialogCarryIt) {
  const qint64 program_icon = QApplication::windowIcon().cacheKey();
  MainWindow window;
  window.show();
  EXPECT_EQ(window.windowIcon().cacheKey(), program_icon);

  qint64 box_icon = 0;
  StepDriver box_driver({[&] {
                          QMessageBox* box = active_modal<QMessageBox>();
                          if (box == nullptr || !box->isVisible()) return false;
                          box_icon = box->windowIcon().cacheKey();
                          box->button(QMessageBox::Ok)->click();
                          return true;
                        }},
                        &window);
  window.show_message("Hinweis", "Text", MessageButtons::ok);
  EXPECT_TRUE(box_driver.finished());
  EXPECT_EQ(box_icon, program_icon);

  qint64 dialog_icon = 0;
  StepDriver dialog_driver({[&] {
                             QFileDialog* dialog = active_modal<QFileDialog>();
                             if (dialog == nullptr || !dialog->isVisible()) return false;
                             dialog_icon = dialog->windowIcon().cacheKey();
                             dialog->reject();
                             return true;
                           }},
                           &window);
  EXPECT_EQ(window.choose_file("GOO-Datei waehlen", "GOO-Dateien (*.goo)|*.goo"), "");
  EXPECT_TRUE(dialog_driver.finished());
  EXPECT_EQ(dialog_icon, program_icon);
}

}  // namespace
}  // namespace lumaskop
