#pragma once

#include <QCoreApplication>
#include <QString>

namespace chiplore {

// A text of the main window's status line, translated where it is used.
struct StatusText {
    const char* source;
    operator QString() const  // NOLINT(google-explicit-constructor): used as the text it is
    {
        return QCoreApplication::translate("chiplore::StatusTexts", source);
    }
};

// Texts of the main window's status line.
inline constexpr StatusText StatusReady{QT_TRANSLATE_NOOP("chiplore::StatusTexts", "Ready")};
inline constexpr StatusText StatusWorking{QT_TRANSLATE_NOOP("chiplore::StatusTexts", "Working...")};

// Endings of the count line, which differ by operation: the plural alone,
// or "file(s)".
inline constexpr StatusText CountEndingPlural{QT_TRANSLATE_NOOP("chiplore::StatusTexts", " files")};
inline constexpr StatusText CountEndingFileOrFiles{
    QT_TRANSLATE_NOOP("chiplore::StatusTexts", " file(s)")};

// "Showing " followed by the row count and the ending.
inline QString CountLine(qsizetype rows, const QString& ending)
{
    return QCoreApplication::translate("chiplore::StatusTexts", "Showing %1%2")
        .arg(QString::number(rows), ending);
}

}  // namespace chiplore
