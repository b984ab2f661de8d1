#include "app/widgetprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace chiplore {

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
    box.setCheckBox(new QCheckBox(QStringLiteral("Don't show again in this batch"), &box));
    box.exec();
    return box.checkBox()->isChecked();
}

void WidgetPrompter::ShowInformation(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parentWidget());
    box.exec();
}

QString WidgetPrompter::AskText(const QString& title, const QString& prompt, const QString& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parentWidget(), title, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

QStringList WidgetPrompter::AskOpenFiles(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parentWidget(), title, QDir::currentPath(), filter);
}

}  // namespace chiplore
