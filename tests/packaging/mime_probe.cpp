// Prints, for each file argument, the MIME type that the shared MIME database of the desktop
// (as found through XDG_DATA_DIRS) gives it, one per line.

#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QMimeDatabase db;
  for (int i = 1; i < argc; ++i) {
    const QString type = db.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name();
    std::printf("%s\n", type.toUtf8().constData());
  }
  return 0;
}
