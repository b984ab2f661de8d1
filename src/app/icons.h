#pragma once

#include "rename/planner.h"

#include <QColor>
#include <QIcon>

namespace chiplore::icons {

// The program's pictures, drawn at run time so they stay crisp at any scale.
// The toolbar pictures, in the order of the picture store.
enum class Toolbar {
    AddFiles = 1,
    RemoveSelected,
    Rename,
    Settings,
    About,
    ViewInformation,
    Undo,
    Play
};

QIcon ToolbarIcon(Toolbar picture);  // 20 x 20
// The picture of the user's icon theme for the button (list-add,
// list-remove, document-properties, edit-rename, configure or
// preferences-system, help-about, media-playback-start), or the program's own where the theme has
// none.
QIcon ThemedToolbarIcon(Toolbar picture);
QIcon RowIcon();  // 16 x 16
QIcon WindowIcon();
// The mark of a row with changes staged: the theme's document-edit (or
// accessories-text-editor), or a pencil of the program's own where the
// theme has none.
QIcon StagedMark();  // 16 x 16

// The small mark and the text colour of a Preview cell whose row will not
// be renamed; a row that will be has neither (a null icon, an invalid
// colour).
QIcon PlanMark(Outcome state);  // 16 x 16
QColor PlanColour(Outcome state);

}  // namespace chiplore::icons
