#pragma once

#include <QList>
#include <QString>

namespace chiplore {

// What the file list's operations and the batch renamer need of the main
// window. The window implements it; the core never sees a widget.
class ListHost {
public:
    virtual ~ListHost();

    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // Enables or disables the toolbar, then the visible list.
    virtual void SetToolbarAndListEnabled(bool enabled) = 0;
    // The rows of the visible list that are selected, 0-based, any order.
    virtual QList<int> SelectedRows() const = 0;
    // One turn of the event loop.
    virtual void ProcessEvents() = 0;
};

}  // namespace chiplore
