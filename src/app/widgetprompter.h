/*
 * Declares the prompter that answers through message, input and file dialogs, so code that knows
 * only the Prompter interface can put questions to the user. It keeps no state between questions
 * but a fallback parent for the boxes.
 */
#pragma once

#include "common/prompter.h"

#include <QPointer>
#include <QWidget>

namespace chiplore {

// The questions put through the toolkit's own modal boxes.
class WidgetPrompter final : public Prompter {
public:
    explicit WidgetPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    // Changes the fallback only; an active window still comes first as the owner of a box.
    void SetParent(QWidget* parent) { m_parent = parent; }

    void ShowError(const QString& title, const QString& text) override;
    // Returns true when the user ticked the box's wish to see no more of these; acting on it is up
    // to the caller.
    bool ShowBatchError(const QString& title, const QString& text) override;
    void ShowErrorWithDetails(const QString& title, const QString& text,
                              const QString& details) override;
    void ShowInformation(const QString& title, const QString& text) override;
    bool AskYesNo(const QString& title, const QString& text, const QString& details) override;
    bool AskGoOnOrStop(const QString& title, const QString& text, const QString& goOn,
                       const QString& stop) override;
    QString AskText(const QString& title, const QString& prompt,
                    const QString& defaultText) override;
    QString AskTextAbout(const QString& title, const QString& subject, const QString& prompt,
                         const QString& defaultText) override;
    // After an empty result, stop tells Stop from Cancel.
    QString AskTextOrStop(const QString& title, const QString& subject, const QString& prompt,
                          const QString& defaultText, bool& stop) override;
    QString AskFolder(const QString& title, const QString& startFolder) override;
    QStringList AskOpenFiles(const QString& title, const QString& filter,
                             const QString& startFolder) override;

private:
    QWidget* parentWidget() const;
    // The input box of AskTextAbout, with a Stop button when stop is given.
    QString AskNamed(const QString& title, const QString& subject, const QString& prompt,
                     const QString& defaultText, bool* stop);
    // Turns null by itself when the widget is deleted, so a prompter that outlives its window
    // holds no dangling pointer.
    QPointer<QWidget> m_parent;
};

}  // namespace chiplore
