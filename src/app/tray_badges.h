#pragma once
// The tray's badges, drawn when first asked for: 16 x 16 discs with a white sign, "?" red with a question
// mark, "-1" red with an exclamation mark, "0" to "50" green with the number.

#include <QIcon>
#include <QPixmap>
#include <string>

namespace app {

// The badge of that name; a null pixmap for a name without badge.
QPixmap TrayBadgePixmap(const std::string& name);
QIcon TrayBadgeIcon(const std::string& name);

}  // namespace app
