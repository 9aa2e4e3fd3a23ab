#pragma once
// The window's small pictures, drawn when first asked for so that the program carries no image files:
// the grid's busy animation and image buttons, the logo, and the icons of the bottom bar and the tray.

#include <QIcon>
#include <QPixmap>

namespace app {

// Frame `frame` (0 to 18) of the busy animation shown beside a competition whose job waits or is sent.
QPixmap BusyFrame(int frame);
// The grid's image button of column 4: upload the final state (a chequered finish flag).
QPixmap FinalUploadPicture();
// The grid's image button of column 5: the competition's web settings (a globe).
QPixmap WebSettingsPicture();
// The program's logo at the right of the settings group.
QPixmap LogoPicture();
// The tray icon's "?" badge: a red disc with a white question mark.
QIcon TrayQuestionIcon();
// Bottom bar: the settings button and the entries-window button.
QIcon SettingsIcon();
QIcon EntriesIcon();
// The small view-menu button left of the bottom bar.
QIcon ViewMenuIcon();

}  // namespace app
