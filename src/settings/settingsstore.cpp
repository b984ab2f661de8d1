#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

namespace chiplore {

namespace {

// The store file is an INI file in the syntax Qt's IniFormat writes and
// reads, but parsed here: Qt's own parser turns values of the form
// "@Variant(...)" into objects through QDataStream, so a damaged or hostile
// file could make it allocate without bound or recurse until the stack
// overflows, at every start. This reader only ever yields texts; a value
// that stands for anything else reads as absent. Qt still does the file
// handling: the lock file, the merge with other writers and the atomic
// replace.

// A store file larger than this is not a settings file of this program
// (which writes a few kilobytes); it reads as empty and the next save
// replaces it.
constexpr qint64 MaxStoreFileSize = 1 << 20;

bool IsIniSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

int HexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

int OctValue(char ch)
{
    return ch >= '0' && ch <= '7' ? ch - '0' : -1;
}

// One logical line: it ends at a line break that is neither escaped by a
// backslash nor inside double quotes. A ";" outside quotes starts a comment
// up to the end of the physical line. equals is the position of the first
// "=" outside quotes, or -1.
struct IniLine {
    QByteArrayView text;
    qsizetype equals = -1;
};

class IniLines {
public:
    explicit IniLines(QByteArrayView data) : m_data(data) {}

    bool Next(IniLine& line)
    {
        const qsizetype size = m_data.size();
        qsizetype start = m_pos;
        while (start < size && IsIniSpace(m_data[start]))
            ++start;
        qsizetype equals = -1;
        bool quoted = false;
        qsizetype i = start;
        while (i < size) {
            const char ch = m_data[i];
            if (ch == '=') {
                if (!quoted && equals == -1)
                    equals = i;
            } else if (ch == '\n' || ch == '\r') {
                if (!quoted)
                    break;
            } else if (ch == '\\') {
                ++i;  // the escaped character belongs to the line
                if (i + 1 < size) {
                    const char a = m_data[i];
                    const char b = m_data[i + 1];
                    if ((a == '\n' && b == '\r') || (a == '\r' && b == '\n'))
                        ++i;
                }
            } else if (ch == '"') {
                quoted = !quoted;
            } else if (ch == ';') {
                if (i == start) {
                    while (i < size && m_data[i] != '\n' && m_data[i] != '\r')
                        ++i;
                    while (i < size && IsIniSpace(m_data[i]))
                        ++i;
                    start = i;
                    continue;
                }
                if (!quoted)
                    break;
            }
            ++i;
        }
        i = std::min(i, size);
        m_pos = i;
        line.text = m_data.sliced(start, i - start);
        line.equals = equals == -1 ? -1 : equals - start;
        return !line.text.isEmpty();
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// A key or section name: UTF-8, with "%XX" and "%UXXXX" standing for one
// character and a backslash for "/".
QString UnescapeKey(QByteArrayView key)
{
    const QString text = QString::fromUtf8(key);
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch == QLatin1Char('%') && i + 1 < text.size()) {
            const bool wide = text[i + 1] == QLatin1Char('U');
            const qsizetype first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            if (first + digits <= text.size()) {
                int value = 0;
                bool ok = true;
                for (int d = 0; d < digits && ok; ++d) {
                    const QChar digit = text[first + d];
                    const int v = digit.unicode() < 128 ? HexValue(char(digit.unicode())) : -1;
                    ok = v >= 0;
                    value = value * 16 + v;
                }
                if (ok) {
                    result += QChar(char16_t(value));
                    i = first + digits;
                    continue;
                }
            }
        }
        result += ch;
        ++i;
    }
    return result;
}

void ChopBlanks(QString& text, qsizetype limit)
{
    while (text.size() > limit && (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\t'))))
        text.chop(1);
}

// A value: the texts it holds (more than one for a comma-separated list)
// with quotes and backslash escapes undone. Unquoted blanks around each
// text are dropped.
QStringList UnescapeValue(QByteArrayView value)
{
    // One decoder for the whole value, as Qt reads it: a byte order mark
    // at its very start is dropped, one further on is a character.
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    QStringList texts;
    QString current;
    bool quoted = false;
    bool currentQuoted = false;
    const qsizetype size = value.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    skipBlanks();
    qsizetype keep = current.size();  // escaped characters are never chopped
    while (i < size) {
        const char ch = value[i];
        if (ch == '\\') {
            ++i;
            keep = current.size();
            if (i >= size)
                break;
            const char code = value[i++];
            static const char simple[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto& pair : simple) {
                if (code == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    done = true;
                    break;
                }
            }
            if (!done) {
                char16_t escaped = 0;
                bool number = false;
                if (code == 'x' && i < size && HexValue(value[i]) >= 0) {
                    number = true;
                    while (i < size && HexValue(value[i]) >= 0)
                        escaped = char16_t(escaped * 16 + HexValue(value[i++]));
                } else if (OctValue(code) >= 0) {
                    number = true;
                    escaped = char16_t(OctValue(code));
                    while (i < size && OctValue(value[i]) >= 0)
                        escaped = char16_t(escaped * 8 + OctValue(value[i++]));
                } else if (code == '\n' || code == '\r') {
                    if (i < size && (value[i] == '\n' || value[i] == '\r') && value[i] != code)
                        ++i;  // a continued line
                }
                if (number)
                    current += QChar(escaped);
            }
            keep = current.size();
            continue;
        }
        if (ch == '"') {
            ++i;
            currentQuoted = true;
            quoted = !quoted;
            if (!quoted) {
                skipBlanks();
                keep = current.size();
            }
            continue;
        }
        if (ch == ',' && !quoted) {
            if (!currentQuoted)
                ChopBlanks(current, keep);
            texts.append(current);
            current.clear();
            currentQuoted = false;
            ++i;
            skipBlanks();
            keep = 0;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && value[end] != '\\' && value[end] != '"' && value[end] != ',')
            ++end;
        current += QString(fromUtf8(value.sliced(i, end - i)));
        i = end;
    }
    if (!currentQuoted)
        ChopBlanks(current, keep);
    texts.append(current);
    return texts;
}

// What one stored text stands for. Qt's writer doubles a leading "@" and
// keeps a text holding a zero character in "@String(...)"; every other
// "@Name(...)" stands for a value that is not a text.
bool TextOf(const QString& stored, QString& text)
{
    if (!stored.startsWith(QLatin1Char('@'))) {
        text = stored;
        return true;
    }
    if (stored.startsWith(QLatin1String("@@"))) {
        text = stored.mid(1);
        return true;
    }
    if (!stored.endsWith(QLatin1Char(')'))) {
        text = stored;
        return true;
    }
    if (stored.startsWith(QLatin1String("@String("))) {
        text = stored.mid(8).chopped(1);
        return true;
    }
    if (stored.startsWith(QLatin1String("@ByteArray("))) {
        text = QString::fromUtf8(stored.mid(11).chopped(1).toLatin1());
        return true;
    }
    static const char* const typed[] = {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("};
    for (const char* prefix : typed) {
        if (stored.startsWith(QLatin1String(prefix)))
            return false;
    }
    text = stored;
    return true;
}

bool ReadStoreFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QByteArray data;
    while (data.size() <= MaxStoreFileSize) {
        const QByteArray chunk = device.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    if (data.size() > MaxStoreFileSize)
        return true;
    QByteArrayView view(data);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);

    QString section;  // with its trailing "/", empty for [General]
    IniLines lines(view);
    IniLine line;
    while (lines.Next(line)) {
        if (line.text.startsWith('[')) {
            qsizetype close = line.text.indexOf(']');
            if (close < 0)
                close = line.text.size();
            const QByteArrayView name = line.text.sliced(1, close - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + QLatin1Char('/');
            else
                section = UnescapeKey(name) + QLatin1Char('/');
            continue;
        }
        if (line.equals < 0)
            continue;
        const QString key = section + UnescapeKey(line.text.first(line.equals).trimmed());
        const QStringList stored = UnescapeValue(line.text.sliced(line.equals + 1));
        QStringList texts;
        bool isText = true;
        for (const QString& item : stored) {
            QString text;
            isText = isText && TextOf(item, text);
            texts.append(text);
        }
        if (!isText)
            map.remove(key);
        else if (texts.size() == 1)
            map.insert(key, texts.first());
        else
            map.insert(key, texts);
    }
    return true;
}

// ---- writing, in the syntax Qt's IniFormat reads back unchanged ----

void AppendHex(QByteArray& out, uint value)
{
    out += "\\x";
    out += QByteArray::number(value, 16);
}

void EscapeKey(const QString& key, QByteArray& out)
{
    for (QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
                   || ch == '_' || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U";
            out += QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
}

void EscapeText(const QString& text, QByteArray& out)
{
    QString stored = text;
    if (stored.contains(QChar(0)))
        stored = QStringLiteral("@String(") + stored + QLatin1Char(')');
    else if (stored.startsWith(QLatin1Char('@')))
        stored.prepend(QLatin1Char('@'));

    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool hexFollows = false;  // a hex digit right after "\x.." or "\0" must be escaped too
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char16_t ch = stored[i].unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (hexFollows && ch < 128 && HexValue(char(ch)) >= 0) {
            AppendHex(out, ch);
            continue;
        }
        hexFollows = false;
        switch (ch) {
        case 0: out += "\\0"; hexFollows = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                AppendHex(out, ch);
                hexFollows = true;
            } else if (QChar::isHighSurrogate(ch) && i + 1 < stored.size() && stored[i + 1].isLowSurrogate()) {
                out += stored.mid(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(ch) || ch == 0xFEFF) {
                // Half a pair has no UTF-8 form, and a reader may take a
                // byte order mark for no character: the escape keeps both.
                AppendHex(out, ch);
                hexFollows = true;
            } else {
                out += QString(QChar(ch)).toUtf8();
            }
        }
    }
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

bool WriteStoreFile(QIODevice& device, const QSettings::SettingsMap& map)
{
#ifdef Q_OS_WIN
    const char* const eol = "\r\n";
#else
    const char* const eol = "\n";
#endif
    // Section name -> its lines; keys without a section go under [General].
    QMap<QString, QByteArray> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        QByteArray& block = sections[section];
        EscapeKey(key, block);
        block += '=';
        if (it.value().typeId() == QMetaType::QStringList) {
            const QStringList texts = it.value().toStringList();
            if (texts.isEmpty())
                block += "@Invalid()";
            for (qsizetype i = 0; i < texts.size(); ++i) {
                if (i > 0)
                    block += ", ";
                EscapeText(texts[i], block);
            }
        } else {
            EscapeText(it.value().toString(), block);
        }
        block += eol;
    }
    bool first = true;
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        QByteArray header;
        EscapeKey(it.key(), header);
        if (header.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "%General";
        QByteArray block = first ? QByteArray() : QByteArray(eol);
        block += '[' + header + ']' + eol + it.value();
        first = false;
        if (device.write(block) != block.size())
            return false;
    }
    return true;
}

QSettings::Format StoreFormat()
{
    static const QSettings::Format format = [] {
#ifdef Q_OS_WIN
        const Qt::CaseSensitivity keys = Qt::CaseInsensitive;
#else
        const Qt::CaseSensitivity keys = Qt::CaseSensitive;
#endif
        const QSettings::Format registered =
            QSettings::registerFormat(QStringLiteral("ini"), ReadStoreFile, WriteStoreFile, keys);
        return registered == QSettings::InvalidFormat ? QSettings::IniFormat : registered;
    }();
    return format;
}

// The per-user store file. Qt does not tell the folder it keeps per-user
// settings in (QSettings::setPath may have moved it); a store for a name
// that is never used shows it without opening any file of ours.
QString UserStoreFile()
{
    const QSettings probe(StoreFormat(), QSettings::UserScope, QStringLiteral("Harrowfen-folder-probe"));
    return QFileInfo(probe.fileName()).path() + QLatin1Char('/') + QLatin1String(SettingsOrganization)
           + QStringLiteral(".ini");
}

// Qt blocks for good when it opens a store file that is a FIFO, and when it
// locks a store whose lock file is anything but a regular file (a folder or a
// FIFO left where the lock goes). Such a store file is never handed to Qt,
// and such a lock never taken: Qt reads without it.
bool IsRegularOrAbsent(const QString& path)
{
    const QFileInfo info(path);  // follows symbolic links
    return !info.exists() || info.isFile();
}

bool IsUsableLock(const QString& file)
{
    return IsRegularOrAbsent(file + QStringLiteral(".lock"));
}

}  // namespace

SettingsStore::~SettingsStore() = default;

QSettingsStore::QSettingsStore() : m_file(UserStoreFile()), m_writable(IsUsableLock(m_file))
{
    if (IsRegularOrAbsent(m_file))
        m_settings = std::make_unique<QSettings>(StoreFormat(), QSettings::UserScope,
                                                 QString::fromLatin1(SettingsOrganization));
}

QSettingsStore::QSettingsStore(const QString& iniFile) : m_file(iniFile), m_writable(IsUsableLock(m_file))
{
    if (IsRegularOrAbsent(m_file))
        m_settings = std::make_unique<QSettings>(iniFile, StoreFormat());
}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::Read(const QString& key, const QString& defaultText)
{
    if (!m_settings)
        return defaultText;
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
    if (!m_settings || !m_writable)
        return;
    m_settings->setValue(QString::fromLatin1(SettingsSection) + QLatin1Char('/') + key, text);
}

void QSettingsStore::Sync()
{
    if (m_settings)
        m_settings->sync();
}

QString QSettingsStore::FileName() const
{
    return m_settings ? m_settings->fileName() : m_file;
}

}  // namespace chiplore
