#pragma once

#include <string>

namespace chiplore::bench {

// The tagger's list at a million rows: a keystroke of the filter, a sort by
// Title, one edit staged on 100,000 selected rows, and a save of 10,000
// staged files against a bare loop of the same writes.
struct TagListFigures {
    int rows = 0;
    double keystrokeMs = -1;    // the slowest keystroke of a typed word, the index built
    double freshSearchMs = -1;  // a text that narrows nothing found before
    double indexMs = -1;        // the keys made when the field opens
    double sortMs = -1;         // until the list shows the new order and takes input again
    double sortPlanMs = -1;     // until the plan made after it on its thread is in
    int stagedRows = 0;
    double stageMs = -1;
    double stagePlanMs = -1;
    int savedFiles = 0;
    double saveMs = -1;  // the pair of runs with the median ratio
    double bareMs = -1;
    double lowestSaveRatio = -1;
    std::string skipped;
};

TagListFigures MeasureTagList(const std::string& work, int rows, int savedFiles, int saveRuns = 5);

}  // namespace chiplore::bench
