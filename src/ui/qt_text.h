#pragma once
// UTF-8 strings of the commands to Qt's strings and back.

#include <QString>
#include <string>
#include <string_view>

namespace lumaskop {

inline QString to_qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string to_utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace lumaskop
