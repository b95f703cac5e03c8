// Entry point of the window tests: a QApplication on the offscreen platform with Qt's own
// (non-native) dialogs, so that tests can find and answer every dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <cstdlib>
#include <string>

#include "ui/application_setup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt warns, and some dialogs misbehave, without a private runtime directory.
  std::string runtime_dir;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::string pattern = QDir::tempPath().toStdString() + "/lumaskop-gui-tests-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      runtime_dir = pattern;
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_dir));
    }
  }
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);

  int result = 0;
  {
    QApplication app(argc, argv);
    lumaskop::prepare_application(app);
    result = RUN_ALL_TESTS();
  }
  if (!runtime_dir.empty()) QDir(QString::fromStdString(runtime_dir)).removeRecursively();
  return result;
}
