#pragma once

#include <QMap>
#include <QString>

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
    // Why the store was not read, or why the last save did not reach it, in
    // plain words that name the file; empty while all is well.
    virtual QString Problem() const { return QString(); }
};

// The real store: Qt's INI file in the per-user configuration folder
// ($XDG_CONFIG_HOME/Harrowfen.ini, section [Quavermill]), a file the maker's
// other programs keep their own sections in. Qt reads it; a save changes
// only the lines of the keys written, as Qt's writer gives them, so every
// other byte survives. A save is made only when Qt reads back from the new
// file every key as before and the written ones as written, and the file
// passes the checks below (so a store at the size limit is not pushed over
// it); otherwise the file is left as it was and Problem() says why.
//
// Before Qt touches the file it is checked without following the lock
// file's links and without blocking: a regular file or absent, readable, at
// most MaxFileSize bytes and at most MaxVariantMarkers "@Variant(" values.
// A store that fails a check is left exactly as it is: every key reads as
// absent, nothing is ever written to it, and Problem() says why. A save
// takes the lock file Qt's writers take, for at most LockWaitMs, and holds
// it from the read to the replace; when it cannot, the save is skipped and
// Problem() says so.
// Writes reach the file when the store is synced or destroyed.
class QSettingsStore final : public SettingsStore {
public:
    QSettingsStore();
    // A store in the given INI file; for tools and tests.
    explicit QSettingsStore(const QString& iniFile);
    ~QSettingsStore() override;

    QString Read(const QString& key, const QString& defaultText) override;
    void Write(const QString& key, const QString& text) override;
    void Sync() override;
    QString Problem() const override { return m_problem; }
    QString FileName() const { return m_file; }
    // Whether the store file failed a check and is left alone, and why, in
    // words that follow the file's name ("is larger than 1 MiB").
    bool LeftAlone() const { return m_leftAlone; }
    QString UnreadReason() const { return m_unreadReason; }

    static constexpr qint64 MaxFileSize = 1 << 20;
    static constexpr int MaxVariantMarkers = 256;
    static constexpr int LockWaitMs = 2000;

    // The per-user store file, found without opening anything.
    static QString UserStoreFile();

private:
    void Load();

    QString m_file;
    bool m_leftAlone = false;
    QString m_unreadReason;
    QString m_problem;
    QMap<QString, QString> m_values;   // the section's texts, as read and as written since
    QMap<QString, QString> m_pending;  // written and not yet saved
    // The file as last read or saved, and every key Qt read from it with
    // its value as QDataStream writes it.
    bool m_read = false;
    QByteArray m_readBytes;
    QMap<QString, QByteArray> m_readValues;
};

inline constexpr const char* SettingsOrganization = "Harrowfen";
inline constexpr const char* SettingsSection = "Quavermill";

}  // namespace chiplore
