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
    // Off while a drop is worked through: the window then takes no input
    // but the Stop of the running operation.
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // Enables or disables the toolbar, then the visible list.
    virtual void SetToolbarAndListEnabled(bool enabled) = 0;
    // The rows of the visible list that are selected, 0-based, any order.
    virtual QList<int> SelectedRows() const = 0;
    // One turn of the event loop.
    virtual void ProcessEvents() = 0;

    // Progress of an add, a refresh or a rename, and the user's way to stop
    // it. An operation over total items begins, reports at each of its
    // event-loop turns how many are through, and ends. Operations can nest
    // (another may start in a turn of an add), each with its own begin and
    // end. The host shows the progress once an operation has run for a
    // while; a host that shows none keeps these as they are.
    virtual void BeginProgress(qsizetype total);
    virtual void StepProgress(qsizetype done);
    virtual void EndProgress();
    // True once the user asked the running operations to stop; asked after
    // each event-loop turn of an operation, which then ends before its next
    // item.
    virtual bool StopRequested() const;
};

}  // namespace chiplore
