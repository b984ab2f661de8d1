#pragma once

#include <QIcon>

namespace chiplore::icons {

// The program's pictures, drawn at run time so they stay crisp at any scale.
// The toolbar pictures, in the order of the picture store.
enum class Toolbar { AddFiles = 1, RemoveSelected, Rename, Settings, About, ViewInformation };

QIcon ToolbarIcon(Toolbar picture);  // 20 x 20
QIcon RowIcon();                     // 16 x 16
QIcon WindowIcon();

}  // namespace chiplore::icons
