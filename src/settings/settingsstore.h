#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace chiplore {

// A per-user store of text values, one per key, that tells an absent key
// from a key holding an empty text.
class SettingsStore {
public:
    virtual ~SettingsStore();
    // The stored text, or defaultText when the key is absent.
    virtual QString Read(const QString& key, const QString& defaultText) = 0;
    virtual void Write(const QString& key, const QString& text) = 0;
    // Makes the writes so far durable.
    virtual void Sync() {}
};

// The real store: an INI file in the per-user configuration folder
// ($XDG_CONFIG_HOME/Harrowfen.ini, section [Quavermill]). Writes reach the
// file, through a lock and an atomic replace, when the store is destroyed
// or synced. Whatever the file holds, reading it yields texts only and
// never blocks. A store file that is not a regular file is left alone: it
// reads as empty and nothing is written; a lock file that is not a regular
// file leaves the store readable but keeps every write from it.
class QSettingsStore final : public SettingsStore {
public:
    QSettingsStore();
    // A store in the given INI file; for tools and tests.
    explicit QSettingsStore(const QString& iniFile);
    ~QSettingsStore() override;

    QString Read(const QString& key, const QString& defaultText) override;
    void Write(const QString& key, const QString& text) override;
    void Sync() override;
    QString FileName() const;

private:
    QString m_file;
    bool m_writable = true;
    std::unique_ptr<QSettings> m_settings;  // none for a store file that is left alone
};

inline constexpr const char* SettingsOrganization = "Harrowfen";
inline constexpr const char* SettingsSection = "Quavermill";

}  // namespace chiplore
