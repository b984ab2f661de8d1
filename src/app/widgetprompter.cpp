/*
 * Puts each question in a modal box and waits there until the user has answered, so the caller
 * gets the answer as a plain return value. Every call must come from the thread of the user
 * interface, as it makes widgets. The boxes take their owner from parentWidget at the moment they
 * open. The two questions about a named subject share AskNamed, which differs for them only in the
 * Stop button.
 */
#include "app/widgetprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace chiplore {

// Asked anew for each box. With no active window it falls back to the widget set as parent, and if
// that is null or deleted the box opens without an owner.
QWidget* WidgetPrompter::parentWidget() const
{
    // A box belongs to the window the user is working in.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_parent.data();
}

void WidgetPrompter::ShowError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parentWidget());
    box.exec();
}

bool WidgetPrompter::ShowBatchError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parentWidget());
    // The box owns the check box, so its state has to be read before the box goes out of scope.
    box.setCheckBox(new QCheckBox(
        QCoreApplication::translate("chiplore::WidgetPrompter", "Don't show again in this batch"),
        &box));
    box.exec();
    // The tick counts however the box was closed, by Esc as well as by OK.
    return box.checkBox()->isChecked();
}

void WidgetPrompter::ShowErrorWithDetails(const QString& title, const QString& text,
                                          const QString& details)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parentWidget());
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

void WidgetPrompter::ShowInformation(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parentWidget());
    box.exec();
}

bool WidgetPrompter::AskYesNo(const QString& title, const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parentWidget());
    // Enter answers Yes. Esc answers No, as that is the only button with the No role.
    box.setDefaultButton(QMessageBox::Yes);
    if (!details.isEmpty())
        box.setDetailedText(details);
    return box.exec() == QMessageBox::Yes;
}

bool WidgetPrompter::AskGoOnOrStop(const QString& title, const QString& text, const QString& goOn,
                                   const QString& stop)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parentWidget());
    QPushButton* goOnButton = box.addButton(goOn, QMessageBox::AcceptRole);
    QPushButton* stopButton = box.addButton(stop, QMessageBox::RejectRole);
    // Enter and Esc both press Stop, so going on takes a choice of its own.
    box.setDefaultButton(stopButton);
    box.setEscapeButton(stopButton);
    box.exec();
    return box.clickedButton() == goOnButton;
}

QString WidgetPrompter::AskText(const QString& title, const QString& prompt,
                                const QString& defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWidget(), title, prompt, QLineEdit::Normal, defaultText, &ok);
    // A cancelled box gives a null QString, whatever had been typed.
    return ok ? text : QString();
}

QString WidgetPrompter::AskTextAbout(const QString& title, const QString& subject,
                                     const QString& prompt, const QString& defaultText)
{
    return AskNamed(title, subject, prompt, defaultText, nullptr);
}

QString WidgetPrompter::AskTextOrStop(const QString& title, const QString& subject,
                                      const QString& prompt, const QString& defaultText, bool& stop)
{
    // Cleared first, because AskNamed only ever sets it to true; a value left from an earlier
    // question would otherwise stand.
    stop = false;
    return AskNamed(title, subject, prompt, defaultText, &stop);
}

// Returns the text typed, or a null QString after Cancel, Esc or Stop. A null stop means that no
// Stop button is made.
QString WidgetPrompter::AskNamed(const QString& title, const QString& subject,
                                 const QString& prompt, const QString& defaultText, bool* stop)
{
    QInputDialog box(parentWidget());
    box.setWindowTitle(title);
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(subject + QLatin1Char('\n') + prompt);
    box.setTextValue(defaultText);
    // A file name is shown as it is, never read as markup.
    if (auto* label = box.findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // Wide enough for the whole name and the whole default text, up to
    // most of the screen; a longer name still shows its start and end.
    const QFontMetrics metrics = box.fontMetrics();
    // The wider of the two texts plus a margin. For a text of 600 pixels and an average character
    // of 8, that is 600 + 32 + 48 = 680.
    const int wanted =
        std::max(metrics.horizontalAdvance(subject), metrics.horizontalAdvance(defaultText))
        + 4 * metrics.averageCharWidth() + 48;
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the usable screen width: 1920 gives 1728. With no screen known, no limit is
    // set.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : wanted;
    if (wanted > room) {
        // Takes off the same margin that wanted added: a room of 1728 leaves 1648 for the subject.
        // If only the default text is too wide, the subject fits and stays whole.
        const int width = room - 4 * metrics.averageCharWidth() - 48;
        box.setLabelText(metrics.elidedText(subject, Qt::ElideMiddle, width) + QLatin1Char('\n')
                         + prompt);
        // The whole subject can still be read here once the label is shortened.
        box.setToolTip(subject);
    }
    if (stop) {
        // The box makes its buttons when it is first laid out, or when one
        // of their texts is set.
        box.setOkButtonText(box.okButtonText());
        // After OK and Cancel, in the tab order too; Esc stays Cancel.
        if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
            QPushButton* button =
                buttons->addButton(QCoreApplication::translate("chiplore::WidgetPrompter", "Stop"),
                                   QDialogButtonBox::DestructiveRole);
            button->setObjectName(QStringLiteral("cmdStopBatch"));
            // Keeps Enter in the text field from pressing Stop.
            button->setAutoDefault(false);
            button->setToolTip(QCoreApplication::translate(
                "chiplore::WidgetPrompter", "Rename no further files in this batch"));
            // The flag is set before the box is rejected, since the returned text looks the same
            // as after Cancel. The pointer stays valid because the caller waits in exec().
            QObject::connect(button, &QPushButton::clicked, &box, [&box, stop] {
                *stop = true;
                box.reject();
            });
        }
    }
    // Never narrower than the layout asks for, even when wanted is small.
    box.resize(std::max(box.sizeHint().width(), std::min(wanted, room)), box.sizeHint().height());
    if (box.exec() != QDialog::Accepted)
        return {};
    return box.textValue();
}

QString WidgetPrompter::AskFolder(const QString& title, const QString& startFolder)
{
    // Gives an empty string when the user cancels.
    return QFileDialog::getExistingDirectory(parentWidget(), title, startFolder);
}

QStringList WidgetPrompter::AskOpenFiles(const QString& title, const QString& filter,
                                         const QString& startFolder)
{
    // The toolkit takes the folder before the filter, the other way round from this method; both
    // are strings, so the compiler would not notice a swap.
    return QFileDialog::getOpenFileNames(parentWidget(), title, startFolder, filter);
}

}  // namespace chiplore
