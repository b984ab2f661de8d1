/*
 * Builds the file name of an exported track from a template. TrackFileName expands the template,
 * asking TrackField for the value of each field, then cleans, fills and shortens the result until
 * it can serve as a file name. Values come from the file's own metadata where that was read, and
 * for titles and counts also from what the helper told of the tune. Nothing is kept between calls.
 */
#include "play/trackname.h"

#include "nsf/metadata.h"
#include "rename/nametemplate.h"
#include "rename/newname.h"

#include <QFile>

namespace chiplore {

namespace {

// A blank text, "<?>" and "?" count as no value, so that callers turn to the next source or to
// nothing.
bool Known(const QString& text)
{
    return !text.trimmed().isEmpty() && text != QLatin1String("<?>") && text != QLatin1String("?");
}

// The fields a track's name may use.
bool IsTrackField(QStringView name)
{
    // Has to agree with the names TrackField handles: one listed only here would pass
    // UnknownTrackNameFields and then expand to nothing.
    static const char* const names[] = {"track",  "tracktitle", "trackauthor", "count",   "title",
                                        "artist", "copyright",  "year",        "company", "ripper",
                                        "songs",  "chips",      "kind"};
    for (const char* known : names)
        if (name == QLatin1String(known))
            return true;
    return false;
}

}  // namespace

QStringList UnknownTrackNameFields(const QString& text)
{
    return NameTemplate(text, IsTrackField).unknownFields();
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
        // Tracks count from 1 but the list from 0: track 5 reads tracks[4], and track 0 or one
        // past the list falls through to the file's title.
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
        return meta.Read ? CopyrightYear(meta.Copyright.text) : QString();
    if (name == QLatin1String("company"))
        return meta.Read ? CopyrightCompany(meta.Copyright.text) : QString();
    if (name == QLatin1String("chips"))
        return meta.Read ? ChipNames(meta.ExtraChips) : QString();
    if (name == QLatin1String("ripper"))
        return meta.Read ? text(meta.Ripper.text) : QString();
    if (name == QLatin1String("songs"))
        return meta.Read ? QString::number(meta.Songs) : QString::number(tune.trackCount);
    if (name == QLatin1String("kind"))
        return meta.Read ? QString::fromLatin1(FileKindName(meta.Kind)) : QString();
    // Not the same as an empty value, though TrackFileName writes nothing for both.
    return std::nullopt;
}

QString TrackFileName(const QString& nameTemplate, const FileMetadata& meta, const TuneInfo& tune,
                      int track, ExportFormat format)
{
    const QString expanded = NameTemplate(nameTemplate, IsTrackField).Expand([&](QStringView name) {
        return TrackField(name.toString(), meta, tune, track).value_or(QString());
    });
    QString cleaned;
    for (const QChar ch : expanded)
        if (!IsRemovedNameChar(ch) && !IsControlChar(ch))
            cleaned += ch;
    // After the removal, since a sign taken out from between two blanks leaves both.
    cleaned = cleaned.simplified();
    // Repeated, as the trim may bring up another dot: ". .a" becomes ".a", then "a".
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned = cleaned.mid(1).trimmed();
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("%1").arg(track, 2, 10, QLatin1Char('0'));
    const QString ending = ExportFormatEnding(format);
    // Counted in encoded bytes, not characters: an ending of four bytes leaves 251 for the name.
    const qsizetype room = 255 - QFile::encodeName(ending).size();
    // Whole characters only, never half of a pair.
    while (QFile::encodeName(cleaned).size() > room) {
        cleaned.chop(1);
        if (!cleaned.isEmpty() && cleaned.back().isHighSurrogate())
            cleaned.chop(1);
    }
    // The cut may have left a blank at the end.
    return cleaned.trimmed() + ending;
}

}  // namespace chiplore
