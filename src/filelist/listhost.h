#pragma once

#include "common/jobprogress.h"

namespace chiplore {

// What a save of staged changes needs of whoever shows the list: its steps
// and Stop, and the toolbar and the list off while it writes. The window
// implements it. (The list's own jobs tell the window by their signals:
// filelist/listjobs.h.)
class ListHost : public JobProgress {
public:
    // Enables or disables the toolbar, then the visible list.
    virtual void SetToolbarAndListEnabled(bool enabled) = 0;
};

}  // namespace chiplore
