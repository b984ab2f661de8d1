#pragma once

#include "common/jobprogress.h"

#include <QList>
#include <QString>

namespace chiplore {

// What the list's own jobs (an add, a drop, a refresh, a removal) need of
// whoever shows the list: the status line, the input that is off while one
// runs, the rows the user selected, and the jobs' progress. The window
// implements it; the core never sees a widget. These jobs run on the
// list's thread: a runner there keeps its window alive at each step.
class ListHost : public JobProgress {
public:
    ~ListHost() override;

    virtual void SetStatusText(const QString& text) = 0;
    // Off while a drop is worked through: the window then takes no input
    // but the Stop of the running job.
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // Enables or disables the toolbar, then the visible list.
    virtual void SetToolbarAndListEnabled(bool enabled) = 0;
    // The rows of the visible list that are selected, 0-based, any order.
    virtual QList<int> SelectedRows() const = 0;
};

}  // namespace chiplore
