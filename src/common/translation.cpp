#include "common/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace chiplore {

bool InstallTranslation(const QLocale& locale, const QString& folder)
{
    auto* own = new QTranslator(QCoreApplication::instance());
    if (!own->load(locale, QStringLiteral("chiplore"), QStringLiteral("_"), folder)
        || own->isEmpty()) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Qt's buttons and standard dialogs in the same language as the rest,
    // and only then: a program in English keeps English buttons.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(own->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

}  // namespace chiplore
