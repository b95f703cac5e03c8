#include "ui/application_setup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumaskop {
namespace {

// Qt's own file dialog keeps its state (last folder, side bar, view) in the user's
// QtProject.conf. The program keeps nothing across runs, so Qt's user settings go to a
// private folder that is removed when the program ends; without one they go nowhere.
QTemporaryDir& private_settings_folder() {
  static QTemporaryDir folder;
  return folder;
}

void keep_qt_settings_private() {
  QTemporaryDir& folder = private_settings_folder();
  const QString path = folder.isValid() ? folder.path() : QStringLiteral("/dev/null/lumaskop");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

// Qt's messages while the application starts, kept until it is known whether it started.
std::vector<std::string>& startup_messages() {
  static std::vector<std::string> messages;
  return messages;
}

void keep_startup_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt found no window system it could use and would abort with its English text.
    std::fputs(no_display_text(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  startup_messages().push_back(qFormatLogMessage(type, context, text).toStdString());
}

}  // namespace

const char* no_display_text() {
  return "lumaskop: Keine grafische Sitzung erreichbar (DISPLAY bzw. WAYLAND_DISPLAY fehlt "
         "oder antwortet nicht), das Fenster kann nicht geoeffnet werden. Ohne Fenster "
         "arbeitet lumaskop-cli (lumaskop-cli --help).\n";
}

void start_application_or_exit(int& argc, char** argv, std::optional<QApplication>& app) {
  const QtMessageHandler before = qInstallMessageHandler(keep_startup_message);
  app.emplace(argc, argv);
  qInstallMessageHandler(before);
  for (const std::string& line : startup_messages()) std::fprintf(stderr, "%s\n", line.c_str());
  startup_messages().clear();
}

void discard_private_settings() {
  QTemporaryDir& folder = private_settings_folder();
  if (folder.isValid()) folder.remove();
}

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
