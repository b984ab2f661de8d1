#pragma once

#include <QLocale>
#include <QString>

namespace chiplore {

// Where the program's translations are: built into it.
inline QString TranslationsFolder()
{
    return QStringLiteral(":/i18n");
}

// Installs in the application the program's translation for the first of
// the locale's languages (QLocale::uiLanguages, from LANGUAGE and LANG)
// that has a chiplore_<language>.qm in folder, and Qt's own translation of
// its buttons and dialogs for that language when it has one. Returns false,
// and the texts stay as written, when no language has a translation.
bool InstallTranslation(const QLocale& locale, const QString& folder = TranslationsFolder());

}  // namespace chiplore
