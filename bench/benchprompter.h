#pragma once

#include "common/prompter.h"

namespace chiplore::bench {

// Answers as a user who has a batch to get through: the first failure
// message of a batch gets "Don't show again in this batch" ticked, so a
// batch with thousands of taken names shows one message and the summary.
// The input box is cancelled and the open dialog picks nothing; the
// benchmark never confirms.
class BenchPrompter final : public Prompter {
public:
    void ShowError(const QString&, const QString&) override { ++errors; }
    bool ShowBatchError(const QString&, const QString&) override
    {
        ++errors;
        return true;
    }
    void ShowInformation(const QString&, const QString&) override { ++informations; }
    // The only question with Yes and No is whether to undo: yes.
    bool AskYesNo(const QString&, const QString&, const QString&) override { return true; }
    QString AskText(const QString&, const QString&, const QString&) override { return {}; }
    QStringList AskOpenFiles(const QString&, const QString&, const QString&) override { return {}; }

    int errors = 0;
    int informations = 0;
};

}  // namespace chiplore::bench
