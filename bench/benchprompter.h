#pragma once

#include "common/prompter.h"

namespace chiplore::bench {

// Answers nothing: messages are counted and dropped, the input box is
// cancelled, the open dialog picks nothing. The benchmark never confirms.
class BenchPrompter final : public Prompter {
public:
    void ShowError(const QString&, const QString&) override { ++messages; }
    QString AskText(const QString&, const QString&, const QString&) override { return {}; }
    QStringList AskOpenFiles(const QString&, const QString&) override { return {}; }

    int messages = 0;
};

}  // namespace chiplore::bench
