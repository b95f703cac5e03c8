#include "ui/application_setup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <clocale>

namespace lumaskop {
namespace {

// Qt's own file dialog keeps its state (last folder, side bar, view) in the user's
// QtProject.conf. The program keeps nothing across runs, so Qt's user settings go to a
// private folder that is removed when the program ends; without one they go nowhere.
void keep_qt_settings_private() {
  static QTemporaryDir folder;
  const QString path = folder.isValid() ? folder.path() : QStringLiteral("/dev/null/lumaskop");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace

bool prepare_application(QApplication& app) {
  keep_qt_settings_private();

  // QApplication's constructor ran setlocale(LC_ALL, ""); only numbers go back to "C".
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());

  // Top-level windows without an icon of their own, the dialogs among them, take this one.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/lumaskop.svg")));
  // Lets Wayland compositors and task bars find lumaskop.desktop and with it the icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("lumaskop"));

  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace lumaskop
