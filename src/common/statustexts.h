#pragma once

#include <QString>

namespace chiplore {

// Texts of the main window's status line.
inline const QString StatusReady = QStringLiteral("Ready");
inline const QString StatusWorking = QStringLiteral("Working...");

// Endings of the count line, which differ by operation: the plural alone,
// or "file(s)".
inline const QString CountEndingPlural = QStringLiteral(" files");
inline const QString CountEndingFileOrFiles = QStringLiteral(" file(s)");

// "Showing " followed by the row count and the ending.
inline QString CountLine(qsizetype rows, const QString& ending)
{
    return QStringLiteral("Showing ") + QString::number(rows) + ending;
}

}  // namespace chiplore
