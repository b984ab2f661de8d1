#include "settings/settingsstore.h"

#include <QSettings>
#include <QStringList>

namespace chiplore {

SettingsStore::~SettingsStore() = default;

QSettingsStore::QSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QString::fromLatin1(SettingsOrganization)))
{
}

QSettingsStore::QSettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::Read(const QString& key, const QString& defaultText)
{
    const QString fullKey = QString::fromLatin1(SettingsSection) + QLatin1Char('/') + key;
    if (!m_settings->contains(fullKey))
        return defaultText;
    const QVariant value = m_settings->value(fullKey);
    // A hand-edited value with unquoted commas reads as a list of texts.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void QSettingsStore::Write(const QString& key, const QString& text)
{
    m_settings->setValue(QString::fromLatin1(SettingsSection) + QLatin1Char('/') + key, text);
}

void QSettingsStore::Sync()
{
    m_settings->sync();
}

QString QSettingsStore::FileName() const
{
    return m_settings->fileName();
}

}  // namespace chiplore
