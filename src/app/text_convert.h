#pragma once
// The one border between the core's Windows-1252 byte strings and Qt's Unicode strings.

#include <QString>
#include <string>

namespace app {

QString FromCp1252(const std::string& text);
// Characters that Windows-1252 cannot hold become "?".
std::string ToCp1252(const QString& text);

}  // namespace app
