#pragma once

class QModelIndex;

namespace chiplore {

class ListView;

// Makes every ListView show itself to assistive technologies as a table:
// its visible columns with their header texts, one row per file shown,
// cells with their texts, and the selected rows. Installed once, by the
// first ListView made.
void InstallListViewAccessibility();

// Tell assistive technologies, when any listens, that the current cell
// moved, or that the selection changed.
void NotifyAccessibleFocus(ListView* view, const QModelIndex& current);
void NotifyAccessibleSelection(ListView* view);
// Tell them that the rows shown changed (the filter).
void NotifyAccessibleRowsShown(ListView* view);

}  // namespace chiplore
