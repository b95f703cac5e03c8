// Entry point of the window tests: a QApplication on the offscreen platform with Qt's own
// (non-native) dialogs, so that tests can find and answer every dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "ui/application_setup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt warns, and some dialogs misbehave, without a private runtime directory.
  std::unique_ptr<QTemporaryDir> runtime_dir;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    runtime_dir = std::make_unique<QTemporaryDir>();
    if (runtime_dir->isValid()) qputenv("XDG_RUNTIME_DIR", runtime_dir->path().toLocal8Bit());
  }
  // A home and configuration folder of the tests' own: nothing the window does may leave a
  // file in the user's, and a test can look for what would have been left there.
  QTemporaryDir home;
  if (home.isValid()) {
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
  }
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

  QApplication app(argc, argv);
  lumaskop::prepare_application(app);
  return RUN_ALL_TESTS();
}
