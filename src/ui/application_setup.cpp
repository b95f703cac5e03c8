#include "ui/application_setup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

namespace lumaskop {

bool prepare_application(QApplication& app) {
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
