#include "play/trackname.h"

#include "nsf/metadata.h"
#include "rename/newname.h"

#include <QFile>

namespace chiplore {

namespace {

bool Known(const QString& text)
{
    return !text.trimmed().isEmpty() && text != QLatin1String("<?>") && text != QLatin1String("?");
}

QString TitleCase(const QString& text)
{
    QString out = text;
    bool start = true;
    for (QChar& ch : out) {
        if (ch.isLetterOrNumber()) {
            if (start)
                ch = ch.toUpper();
            start = false;
        } else {
            start = ch.isSpace();
        }
    }
    return out;
}

// A field with its modifiers ("track.2", "title.upper"), or nothing.
std::optional<QString> Field(const QString& spec,
                             const std::function<std::optional<QString>(const QString&)>& lookup)
{
    const QStringList parts = spec.split(QLatin1Char('.'));
    std::optional<QString> value = lookup(parts.first());
    if (!value)
        return std::nullopt;
    QString text = *value;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& modifier = parts[i];
        bool number = false;
        const int width = modifier.toInt(&number);
        if (number && width >= 0 && width <= 9) {
            if (!text.isEmpty() && text.size() < width)
                text = QString(width - text.size(), QLatin1Char('0')) + text;
        } else if (modifier == QLatin1String("upper")) {
            text = text.toUpper();
        } else if (modifier == QLatin1String("lower")) {
            text = text.toLower();
        } else if (modifier == QLatin1String("title")) {
            text = TitleCase(text);
        } else {
            return std::nullopt;
        }
    }
    return text;
}

// The inside of a brace, expanded; nothing when it is no field.
std::optional<QString> Brace(const QString& inside,
                             const std::function<std::optional<QString>(const QString&)>& lookup)
{
    if (!inside.startsWith(QLatin1Char('\'')))
        return Field(inside, lookup);
    // 'before'name'after': four quotes, nothing outside them.
    const QStringList parts = inside.split(QLatin1Char('\''));
    if (parts.size() != 5 || !parts[0].isEmpty() || !parts[4].isEmpty())
        return std::nullopt;
    const QString& before = parts[1];
    const QString& name = parts[2];
    const QString& after = parts[3];
    const std::optional<QString> value = Field(name, lookup);
    if (!value)
        return std::nullopt;
    return value->isEmpty() ? QString() : before + *value + after;
}

}  // namespace

QString ExpandFields(const QString& text,
                     const std::function<std::optional<QString>(const QString&)>& lookup)
{
    QString out;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("%{"), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 2);
        if (close < 0)
            break;
        out += text.mid(at, open - at);
        const std::optional<QString> value = Brace(text.mid(open + 2, close - open - 2), lookup);
        out += value ? *value : text.mid(open, close - open + 1);
        at = close + 1;
    }
    out += text.mid(at);
    return out;
}

QStringList UnknownTrackNameFields(const QString& text)
{
    const FileMetadata none;
    const TuneInfo tune;
    QStringList unknown;
    ExpandFields(text, [&](const QString& name) -> std::optional<QString> {
        return TrackField(name, none, tune, 1);
    });
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1String("%{"), at)) >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), at + 2);
        const QString brace = close < 0 ? text.mid(at) : text.mid(at, close - at + 1);
        const bool known =
            close >= 0 && Brace(text.mid(at + 2, close - at - 2), [&](const QString& name) {
                              return TrackField(name, none, tune, 1);
                          }).has_value();
        if (!known)
            unknown.append(brace);
        at = close < 0 ? text.size() : close + 1;
    }
    return unknown;
}

std::optional<QString> TrackField(const QString& name, const FileMetadata& meta,
                                  const TuneInfo& tune, int track)
{
    const auto text = [](const QString& value) {
        return Known(value) ? value.trimmed() : QString();
    };
    const TrackMeta* own = meta.Read ? meta.Track(track) : nullptr;
    const QString game = meta.Read && Known(meta.Title.text) ? meta.Title.text : text(tune.game);
    if (name == QLatin1String("track"))
        return QString::number(track);
    if (name == QLatin1String("count"))
        return QString::number(std::max(tune.trackCount, meta.Read ? meta.Songs : 0));
    if (name == QLatin1String("tracktitle")) {
        if (own && Known(own->title.text))
            return own->title.text.trimmed();
        if (track >= 1 && track <= tune.tracks.size() && Known(tune.tracks[track - 1].title))
            return tune.tracks[track - 1].title.trimmed();
        return game.trimmed();
    }
    if (name == QLatin1String("trackauthor")) {
        if (own && Known(own->author.text))
            return own->author.text.trimmed();
        return meta.Read ? text(meta.Artist.text) : QString();
    }
    if (name == QLatin1String("title"))
        return game.trimmed();
    if (name == QLatin1String("artist"))
        return meta.Read ? text(meta.Artist.text) : QString();
    if (name == QLatin1String("copyright"))
        return meta.Read ? text(meta.Copyright.text) : QString();
    if (name == QLatin1String("year"))
        return meta.Read ? YearOf(meta.Copyright.text) : QString();
    if (name == QLatin1String("ripper"))
        return meta.Read ? text(meta.Ripper.text) : QString();
    if (name == QLatin1String("songs"))
        return meta.Read ? QString::number(meta.Songs) : QString::number(tune.trackCount);
    if (name == QLatin1String("kind"))
        return meta.Read ? QString::fromLatin1(FileKindName(meta.Kind)) : QString();
    return std::nullopt;
}

QString TrackFileName(const QString& nameTemplate, const FileMetadata& meta, const TuneInfo& tune,
                      int track, ExportFormat format)
{
    const QString expanded = ExpandFields(
        nameTemplate, [&](const QString& name) { return TrackField(name, meta, tune, track); });
    QString cleaned;
    for (const QChar ch : expanded)
        if (!IsRemovedNameChar(ch) && !IsControlChar(ch))
            cleaned += ch;
    cleaned = cleaned.simplified();
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned = cleaned.mid(1).trimmed();
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("%1").arg(track, 2, 10, QLatin1Char('0'));
    const QString ending = ExportFormatEnding(format);
    const qsizetype room = 255 - QFile::encodeName(ending).size();
    // Whole characters only, never half of a pair.
    while (QFile::encodeName(cleaned).size() > room) {
        cleaned.chop(1);
        if (!cleaned.isEmpty() && cleaned.back().isHighSurrogate())
            cleaned.chop(1);
    }
    return cleaned.trimmed() + ending;
}

}  // namespace chiplore
