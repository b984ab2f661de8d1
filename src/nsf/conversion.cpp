/*
 * Turns the bytes of one tune file into the bytes of another form, all in memory: ConvertTune
 * reads the source into a TuneImage, gathers its names, times and play order in a Texts value, and
 * builds the target from those two. For an NSF source NsfTexts takes the texts from the header and
 * the M3U list; for the chunked kinds ChunkTexts takes them from the parts. On the way out
 * TrackChunks puts them into parts, or M3uFor into a list. The checks that can fail come before
 * the first file is added to the result, so an error leaves no files. Whatever the target cannot
 * hold is appended to one shared list of losses as the steps come upon it.
 */
#include "nsf/conversion.h"

#include "nsf/chunks.h"
#include "nsf/headertext.h"
#include "nsf/m3u.h"
#include "nsf/tuneimage.h"

#include <QCoreApplication>
#include <QSet>

#include <array>

namespace chiplore {

namespace {

// The texts and track data a conversion moves between header, chunks and
// M3U list.
struct Texts {
    std::array<QString, 4> file;  // title, artist, copyright, ripper
    QList<QString> titles;        // per track, counted from 0
    QList<qint32> times;          // -1: unknown
    // Counted by track like the times, with -1 again for a track that has none.
    QList<qint32> fades;
    QList<int> order;  // the play order, counted from 0; empty: every track by number
};

QString KindWord(FileKind kind)
{
    switch (kind) {
    case FileKind::Nsf: return QStringLiteral("NSF");
    case FileKind::Nsf2: return QStringLiteral("NSF2");
    case FileKind::Nsfe: return QStringLiteral("NSFe");
    }
    return QString();
}

// Carries its own article where one is needed, because the loss messages put it after "not kept
// in".
QString FormWord(TuneForm form)
{
    switch (form) {
    case TuneForm::Nsf: return QCoreApplication::translate("chiplore::Conversion", "an NSF file");
    case TuneForm::Nsf2: return QCoreApplication::translate("chiplore::Conversion", "an NSF2 file");
    case TuneForm::Nsfe: return QCoreApplication::translate("chiplore::Conversion", "NSFe");
    }
    return QString();
}

// Low byte first, the order an NSF header and the INFO and RATE parts use: $8001 becomes 01 80.
QByteArray U16Bytes(quint16 value)
{
    return QByteArray(1, char(value & 0xFF)) + char(value >> 8);
}

// The header's text as the program shows it.
QString HeaderText(const QByteArray& texts, int field, HeaderEncoding reading)
{
    return HeaderCodec::Decode(texts.constData() + field * NsfLayout::TextFieldSize, reading);
}

// Picks the encoding to write a text in, so that the reading in force gives the same text back. A
// fixed reading has its one counterpart; Auto has to be tried out.
FieldEncoding EncodingFor(const QString& text, HeaderEncoding reading)
{
    switch (reading) {
    case HeaderEncoding::Windows1252: return FieldEncoding::Windows1252;
    case HeaderEncoding::ShiftJis: return FieldEncoding::ShiftJis;
    case HeaderEncoding::Utf8: return FieldEncoding::Utf8;
    case HeaderEncoding::Auto: break;
    }
    // The first encoding whose bytes Automatic reads back as the text.
    const FieldEncoding tried[] = {FieldEncoding::Windows1252, FieldEncoding::ShiftJis,
                                   FieldEncoding::Utf8};
    // The order decides where several encodings would do: a text that Windows-1252 carries is not
    // tried as Shift-JIS. The encoded bytes are thrown away, as just the outcome counts here.
    for (FieldEncoding encoding : tried) {
        QByteArray bytes;
        if (HeaderCodec::Encode(text, encoding, 4096, bytes) == HeaderTextError::None
            && HeaderCodec::ReadsBack(text, encoding, HeaderEncoding::Auto))
            return encoding;
    }
    // No encoding came back whole under Auto; UTF-8 can at least hold every character.
    return FieldEncoding::Utf8;
}

// The 96 header bytes for three texts, as File information writes them: in
// the header's code page, at most 31 bytes, never half a character. An
// empty text stays empty (zero bytes), so that an NSF file's header comes
// back byte for byte from a round trip.
QByteArray HeaderTextsFor(const std::array<QString, 4>& texts, HeaderEncoding reading)
{
    QByteArray out;
    // Stops at 3 because the ripper, the fourth text, has no field in the header.
    for (int i = 0; i < 3; ++i) {
        const QString& text = texts[std::size_t(i)];
        // The encoding is chosen for each text alone, so under Auto a Shift-JIS title can stand
        // beside a Windows-1252 artist.
        QByteArray field =
            HeaderCodec::EncodeLossy(text, EncodingFor(text, reading), MaxHeaderTextLength);
        // Pads with zeros to the full field. The text was held to 31 bytes, so at least one zero
        // byte ends it: a title of 5 bytes gets 27 of them.
        field.resize(NsfLayout::TextFieldSize, '\0');
        out += field;
    }
    return out;
}

// Parts hold UTF-8 whatever encoding the header uses, so the reading setting plays no role here.
QByteArray TextsData(const QList<QString>& texts)
{
    QList<QByteArray> bytes;
    for (const QString& text : texts)
        bytes.append(text.toUtf8());
    return JoinTexts(bytes);
}

// Tells whether a list of titles is worth a part of its own; a list of nothing but empty texts is
// not.
bool AnyText(const QList<QString>& texts)
{
    for (const QString& text : texts) {
        if (!text.isEmpty())
            return true;
    }
    return false;
}

// A time of 0 counts as known; only negative values stand for a missing one.
bool AnyTime(const QList<qint32>& times)
{
    for (qint32 ms : times) {
        if (ms >= 0)
            return true;
    }
    return false;
}

// An entry's place in the part is its track counted from 0, so tracks without a time are passed on
// as -1 and not skipped.
QByteArray TimesData(const QList<qint32>& times)
{
    QByteArray data;
    for (qsizetype i = 0; i < times.size(); ++i)
        SetInt32At(data, i, times[i], -1);
    return data;
}

// The texts and tracks of a chunked file (an NSF2 file's header texts
// where it has no auth part).
Texts ChunkTexts(const TuneImage& image, HeaderEncoding reading)
{
    Texts t;
    // Sized to the song count before any part is read, so that a part with too few entries leaves
    // the rest of the tracks empty or -1, and later code may index by any track of the file.
    t.titles = QList<QString>(image.songs);
    t.times = QList<qint32>(image.songs, -1);
    t.fades = QList<qint32>(image.songs, -1);
    // An auth part replaces the header texts as a whole. If it holds just a title, the artist
    // stays empty and is not filled in from the header.
    if (const RawChunk* auth = image.Find("auth")) {
        const QList<QByteArray> texts = SplitTexts(auth->data);
        for (int i = 0; i < 4 && i < texts.size(); ++i)
            t.file[std::size_t(i)] = QString::fromUtf8(texts[i]);
    } else if (!image.headerTexts.isEmpty()) {
        for (int i = 0; i < 3; ++i)
            t.file[std::size_t(i)] = HeaderText(image.headerTexts, i, reading);
    }
    if (const RawChunk* tlbl = image.Find("tlbl")) {
        const QList<QByteArray> texts = SplitTexts(tlbl->data);
        // Bounded on both sides: labels past the last song are dropped, and missing ones leave the
        // title empty.
        for (int i = 0; i < image.songs && i < texts.size(); ++i)
            t.titles[i] = QString::fromUtf8(texts[i]);
    }
    // Shared by time and fade, which have the same layout: one 32-bit number a track, with -1 as
    // the fallback.
    auto times = [&image](const char* id, QList<qint32>& into) {
        if (const RawChunk* chunk = image.Find(id)) {
            for (int i = 0; i < image.songs; ++i)
                into[i] = Int32At(chunk->data, i, -1);
        }
    };
    times("time", t.times);
    times("fade", t.fades);
    if (const RawChunk* plst = image.Find("plst")) {
        // Goes through quint8 because char may be signed: the byte C8 has to become track 200, not
        // -56. Numbers past the last song and repeats stay in the order here; M3uFor leaves them
        // out.
        for (char number : plst->data)
            t.order.append(quint8(number));
    }
    return t;
}

// The texts and tracks of an NSF file: its header, and the M3U list's
// lines for it.
Texts NsfTexts(const TuneImage& image, const ConversionSource& source, TuneForm target,
               QStringList& losses)
{
    Texts t;
    t.titles = QList<QString>(image.songs);
    t.times = QList<qint32>(image.songs, -1);
    t.fades = QList<qint32>(image.songs, -1);
    for (int i = 0; i < 3; ++i)
        t.file[std::size_t(i)] = HeaderText(image.headerTexts, i, source.reading);
    // Without a list there are no titles or times, and the empty order stands for every track by
    // number.
    if (!source.hasM3u)
        return t;
    const M3uList list = ParseM3u(source.m3u);
    // The numbers of the list's lines that are dealt with. Any line with content that is not in
    // here at the end is reported as not kept.
    QSet<qsizetype> used;
    // Whole texts the header could not hold, kept in the list's comments.
    for (qsizetype n = 0; n < list.lines.size(); ++n) {
        QByteArray line = list.lines[n];
        // Lists with CR LF line ends would otherwise carry the CR into the text.
        if (line.endsWith('\r'))
            line.chop(1);
        for (int i = 0; i < 4; ++i) {
            const QByteArray tag(M3uTextTags[i]);
            if (!line.startsWith(tag))
                continue;
            used.insert(n);
            const QString whole = QString::fromUtf8(line.mid(tag.size()));
            QString& text = t.file[std::size_t(i)];
            // The longer text is taken only where it continues what the header says. A header cut
            // to "The Long Ti" accepts "The Long Title"; a header since changed to another title
            // keeps its own. The ripper (3) has no header field to compare with, so its line is
            // taken as it is.
            if (i == 3 || whole.startsWith(text))
                text = whole;
        }
    }
    bool loops = false;
    QList<int> tracksPast;
    QList<bool> placed(image.songs, false);
    for (const M3uEntry* entry : EntriesFor(list, source.fileName)) {
        used.insert(entry->line);
        // List lines count tracks from 1, everything in Texts from 0.
        const int i = entry->track - 1;
        if (i >= image.songs) {
            tracksPast.append(entry->track);
            continue;
        }
        // Checked before repeated tracks are skipped, so a loop time on a second line for the same
        // track is reported too. Fields beyond the fade count as loop data as well.
        if (!entry->fields.value(M3uField::Loop).trimmed().isEmpty()
            || entry->fields.size() > M3uField::Fade + 1)
            loops = true;
        // The first line for a track wins: lines for tracks 3, 1, 3 give the order 2, 0, with the
        // title and times of the first line for track 3.
        if (placed[i])
            continue;
        placed[i] = true;
        t.order.append(i);
        t.titles[i] = M3uText(entry->fields.value(M3uField::Title));
        qint32 ms = 0;
        // A time that does not read leaves the -1 in place.
        if (ParseM3uTime(entry->fields.value(M3uField::Time), ms))
            t.times[i] = ms;
        if (ParseM3uTime(entry->fields.value(M3uField::Fade), ms))
            t.fades[i] = ms;
    }
    // An order that is just every track by number says nothing, so it is cleared and no plst part
    // gets written. With 3 songs, 0 1 2 is cleared, while 0 1 stays because it leaves a track out.
    bool natural = t.order.size() == image.songs;
    for (qsizetype k = 0; natural && k < t.order.size(); ++k)
        natural = t.order[k] == k;
    if (natural || t.order.isEmpty())
        t.order.clear();
    const QString in = FormWord(target);
    if (loops)
        losses.append(QCoreApplication::translate("chiplore::Conversion",
                                                  "the M3U's loop times are not kept in %1")
                          .arg(in));
    if (!tracksPast.isEmpty())
        losses.append(QCoreApplication::translate(
                          "chiplore::Conversion",
                          "the M3U's lines for tracks past the last (%1) are not kept")
                          .arg(tracksPast.size()));
    bool others = false;
    // One leftover line is enough, as the message is the same for one or many. Blank lines do not
    // count.
    for (qsizetype n = 0; n < list.lines.size() && !others; ++n)
        others = !used.contains(n) && !list.lines[n].trimmed().isEmpty();
    if (others)
        losses.append(QCoreApplication::translate(
                          "chiplore::Conversion",
                          "the M3U's other lines (comments, other files) are not kept in %1")
                          .arg(in));
    return t;
}

// The chunks that carry track data made from texts (for an NSF file's
// M3U list going into chunks).
QList<RawChunk> TrackChunks(const Texts& t, bool withAuth)
{
    QList<RawChunk> chunks;
    if (withAuth) {
        QList<QString> texts(t.file.begin(), t.file.end());
        // Only empty texts at the end go. One in the middle has to stay, since a text's place says
        // which it is: an artist without a title is written as an empty text followed by the
        // artist.
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        if (!texts.isEmpty())
            chunks.append({"auth", TextsData(texts)});
    }
    if (AnyText(t.titles))
        chunks.append({"tlbl", TextsData(t.titles)});
    if (AnyTime(t.times))
        chunks.append({"time", TimesData(t.times)});
    if (AnyTime(t.fades))
        chunks.append({"fade", TimesData(t.fades)});
    if (!t.order.isEmpty()) {
        QByteArray order;
        // One byte a track, counted from 0, which ChunkTexts turns back with quint8.
        for (int i : t.order)
            order.append(char(i));
        chunks.append({"plst", order});
    }
    return chunks;
}

// Keeps the order of the list, so copied parts follow one another as they did in the source.
QByteArray ChunkList(const QList<RawChunk>& chunks)
{
    QByteArray out;
    for (const RawChunk& chunk : chunks)
        out += MakeChunk(chunk.id.constData(), chunk.data);
    return out;
}

// Writes the tag lines first, then one line a track: those of the play order, then tracks outside
// it that would otherwise lose a title, time or fade. headerTexts must be the bytes going into the
// new file, since they decide which texts need a tag line.
QByteArray M3uFor(const QByteArray& nsfName, const Texts& t, const QByteArray& headerTexts,
                  HeaderEncoding reading, int songs, QStringList& losses)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        const QString& whole = t.file[std::size_t(i)];
        if (whole.isEmpty())
            continue;
        // The header gives this text back whole, so a tag line would only repeat it. The ripper
        // gets one whenever there is a ripper.
        if (i < 3 && HeaderText(headerTexts, i, reading) == whole)
            continue;
        // A line break inside the text would end the comment early and leave the rest to be read
        // as a line of its own.
        QString line = whole;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        out += QByteArray(M3uTextTags[i]) + line.toUtf8() + '\n';
    }
    QList<int> order = t.order;
    QList<bool> listed(songs, false);
    // Makes "every track by number" explicit, so the loops below have one case to handle.
    if (order.isEmpty()) {
        for (int i = 0; i < songs; ++i)
            order.append(i);
    }
    QList<int> joined;
    for (int i : order) {
        if (i < songs)
            listed[i] = true;
    }
    for (int i = 0; i < songs; ++i) {
        // With 4 songs, the order 2, 0 and a title on track 1, the list gets lines for 2, 0, 1;
        // track 3 has nothing to keep and stays out.
        if (!listed[i] && (!t.titles[i].isEmpty() || t.times[i] >= 0 || t.fades[i] >= 0)) {
            order.append(i);
            joined.append(i + 1);
        }
    }
    // A plst part may repeat a track or name one past the end, while the list gets one line for
    // each real track.
    QSet<int> done;
    for (int i : order) {
        if (i >= songs || done.contains(i))
            continue;
        done.insert(i);
        out += M3uLine(nsfName, i + 1, t.titles[i], t.times[i], t.fades[i]) + '\n';
    }
    // Counted as a loss because playing the new list now plays tracks the old order left out.
    if (!joined.isEmpty()) {
        QStringList numbers;
        for (int n : joined)
            numbers.append(QString::number(n));
        losses.append(
            QCoreApplication::translate("chiplore::Conversion",
                                        "tracks not in the play order (%1) join it in the M3U list")
                .arg(numbers.join(QStringLiteral(", "))));
    }
    return out;
}

QString ChunkWords(const QByteArray& id)
{
    if (id == "taut")
        return QCoreApplication::translate("chiplore::Conversion", "track authors (taut)");
    if (id == "psfx")
        return QCoreApplication::translate("chiplore::Conversion", "the sound effect list (psfx)");
    if (id == "text")
        return QCoreApplication::translate("chiplore::Conversion", "the free text (text)");
    if (id == "mixe")
        return QCoreApplication::translate("chiplore::Conversion", "the mixing levels (mixe)");
    if (id == "regn")
        return QCoreApplication::translate("chiplore::Conversion", "the region part (regn)");
    if (id == "VRC7")
        return QCoreApplication::translate("chiplore::Conversion", "the VRC7 part");
    for (char ch : id) {
        // Catches bytes from 80 up whether char is signed (they are negative) or not. A single
        // such byte turns the whole id into hex digits.
        if (ch < 0x20 || ch >= 0x7F)
            return QCoreApplication::translate("chiplore::Conversion", "the part 0x%1")
                .arg(QString::fromLatin1(id.toHex()));
    }
    return QCoreApplication::translate("chiplore::Conversion", "the %1 part")
        .arg(QString::fromLatin1(id));
}

}  // namespace

// Matches lower case exactly, and leaves form as it was when the name is unknown.
bool TuneFormFromName(QByteArrayView name, TuneForm& form)
{
    if (name == "nsf")
        form = TuneForm::Nsf;
    else if (name == "nsf2")
        form = TuneForm::Nsf2;
    else if (name == "nsfe")
        form = TuneForm::Nsfe;
    else
        return false;
    return true;
}

const char* TuneFormName(TuneForm form)
{
    switch (form) {
    case TuneForm::Nsf: return "nsf";
    case TuneForm::Nsf2: return "nsf2";
    case TuneForm::Nsfe: return "nsfe";
    }
    return "nsf";
}

QList<QByteArray> ConvertedNames(const QByteArray& fileName, FileKind sourceKind, TuneForm target)
{
    // A dot in first place is part of the stem, so ".nsf" has no ending to cut off, and neither
    // has a name without a dot.
    const qsizetype dot = fileName.lastIndexOf('.');
    QByteArray stem = dot > 0 ? fileName.left(dot) : fileName;
    const QByteArray ending = target == TuneForm::Nsfe ? ".nsfe" : ".nsf";
    // "song.nsf" converted to NSF2 would get its own name again and becomes "song (NSF2).nsf";
    // "song.nsfe" converted to NSF simply becomes "song.nsf". The names alone decide this.
    if (fileName == stem + ending) {
        // NSF and NSF2 files share an ending: the new one says which it is.
        stem += target == TuneForm::Nsf2 ? " (NSF2)" : target == TuneForm::Nsf ? " (NSF)" : "";
    }
    Q_UNUSED(sourceKind);
    QList<QByteArray> names{stem + ending};
    // The list comes second and shares the stem; ConvertTune relies on that place.
    if (target == TuneForm::Nsf)
        names.append(stem + ".m3u");
    return names;
}

Conversion ConvertTune(const ConversionSource& source, TuneForm target)
{
    Conversion result;
    TuneImage image;
    QString reason;
    if (!ReadTuneImage(source.bytes, image, &reason)) {
        result.error = reason;
        return result;
    }
    result.sourceKind = image.kind;
    const bool same = (image.kind == FileKind::Nsf && target == TuneForm::Nsf)
                      || (image.kind == FileKind::Nsf2 && target == TuneForm::Nsf2)
                      || (image.kind == FileKind::Nsfe && target == TuneForm::Nsfe);
    if (same) {
        result.error = QCoreApplication::translate("chiplore::Conversion", "is an %1 file already")
                           .arg(KindWord(image.kind));
        return result;
    }
    if (image.program.isEmpty()) {
        result.error = QCoreApplication::translate("chiplore::Conversion", "has no program data");
        return result;
    }
    if (image.kind == FileKind::Nsf && image.version != 1) {
        result.error = QCoreApplication::translate(
                           "chiplore::Conversion",
                           "has header version %1, which this program does not convert")
                           .arg(image.version);
        return result;
    }
    // Eight zero bytes in an NSF header mean that banks are not switched at all, so this mapping
    // would come back as a plain load. An NSFe target can say it with a BANK part.
    if (image.kind == FileKind::Nsfe && target != TuneForm::Nsfe && image.bankSwitched) {
        bool allZero = true;
        for (quint8 bank : image.banks)
            allZero = allZero && bank == 0;
        if (allZero) {
            result.error = QCoreApplication::translate(
                "chiplore::Conversion",
                "has a BANK part that maps every slot to bank 0, which an NSF header cannot say");
            return result;
        }
    }
    const QList<QByteArray> names = ConvertedNames(source.fileName, image.kind, target);
    QStringList& losses = result.losses;
    // A first song of 0 (an NSF header counts from 1) or of 256 (past what
    // a header byte holds) names no song either form can say.
    if (image.startSong < 1 || image.startSong > 255) {
        losses.append(
            QCoreApplication::translate("chiplore::Conversion",
                                        "its first song (%1) is no song: the new file starts at "
                                        "song 1")
                .arg(image.startSong));
        // Changed in the image itself, before any header or INFO part is built from it.
        image.startSong = 1;
    }
    const Texts texts = image.kind == FileKind::Nsf ? NsfTexts(image, source, target, losses)
                                                    : ChunkTexts(image, source.reading);

    if (target == TuneForm::Nsfe) {
        QByteArray info;
        // INFO's layout: three addresses in bytes 0 to 5, then region, chips, song count and first
        // song, 10 bytes in all.
        info += U16Bytes(image.load) + U16Bytes(image.init) + U16Bytes(image.play);
        info += char(image.region);
        info += char(image.chips);
        info += char(image.songs);
        // INFO counts the first song from 0, the image from 1: song 1 is written as 0.
        info += char(image.startSong > 0 ? image.startSong - 1 : 0);
        QByteArray out = "NSFE" + MakeChunk("INFO", info);
        if (image.bankSwitched)
            out +=
                MakeChunk("BANK", QByteArray(reinterpret_cast<const char*>(image.banks.data()), 8));
        QByteArray rate = U16Bytes(image.ntscSpeed) + U16Bytes(image.palSpeed);
        // The two speeds come from the image; what the source's RATE holds past its first 4 bytes
        // is carried over unchanged. Without such a part, one is written only where a speed
        // differs from the default a reader would assume.
        if (image.hasRate)
            out += MakeChunk("RATE", rate + image.rate.mid(4));
        else if (image.ntscSpeed != NsfeDefaultNtscSpeed || image.palSpeed != NsfeDefaultPalSpeed)
            out += MakeChunk("RATE", rate);
        if (image.nsf2Flags != 0)
            out += MakeChunk("NSF2", QByteArray(1, char(image.nsf2Flags)));
        out += MakeChunk("DATA", image.program);
        if (image.kind == FileKind::Nsf) {
            out += ChunkList(TrackChunks(texts, true));
        } else {
            // The source's own parts are copied below, titles and times among them. Only header
            // texts without an auth part need one made, so TrackChunks is given the file texts
            // alone; passing all of texts would write tlbl and the others twice.
            if (!image.Find("auth")) {
                Texts fileTexts;
                fileTexts.file = texts.file;
                out += ChunkList(TrackChunks(fileTexts, true));
            }
            out += ChunkList(image.chunks);
        }
        out += MakeChunk("NEND", QByteArray());
        result.files.append({names[0], out});
        return result;
    }

    // An NSF or NSF2 source keeps its raw header texts, byte for byte; only an NSFe source has to
    // have them encoded.
    TuneImage header = image;
    if (image.kind == FileKind::Nsfe)
        header.headerTexts = HeaderTextsFor(texts.file, source.reading);
    if (target == TuneForm::Nsf2) {
        // The length field is 3 bytes wide, $7D to $7F, and ends at 16777215.
        if (image.program.size() > 0xFFFFFF) {
            result.error = QCoreApplication::translate(
                "chiplore::Conversion", "has program data too long for an NSF2 header to measure");
            return result;
        }
        QList<RawChunk> chunks;
        if (image.kind == FileKind::Nsf) {
            // The header keeps the texts; auth only for what it cannot hold.
            bool whole = texts.file[3].isEmpty();
            for (int i = 0; i < 3; ++i)
                whole = whole
                        && HeaderText(image.headerTexts, i, source.reading)
                               == texts.file[std::size_t(i)];
            chunks = TrackChunks(texts, !whole);
        } else {
            // The header has room for the NTSC and PAL speeds only; a third one lives on in RATE.
            if (image.hasRate && image.rate.size() > 4)
                chunks.append({"RATE", image.rate});
            chunks += image.chunks;
        }
        // The length tells a reader where the program ends and the parts begin.
        QByteArray out = MakeNsfHeader(header, 2, image.program.size()) + image.program;
        out += ChunkList(chunks);
        out += MakeChunk("NEND", QByteArray());
        result.files.append({names[0], out});
        return result;
    }

    // An NSF file and its M3U list.
    for (const RawChunk& chunk : image.chunks) {
        static const char* const kept[] = {"auth", "tlbl", "time", "fade", "plst"};
        bool isKept = false;
        // The contents of these five reach the list through M3uFor, or the header.
        for (const char* id : kept)
            isKept = isKept || chunk.id == id;
        if (!isKept)
            losses.append(
                QCoreApplication::translate("chiplore::Conversion", "%1 is not kept in an NSF file")
                    .arg(ChunkWords(chunk.id)));
    }
    if (image.hasRate && image.rate.size() > 4)
        losses.append(QCoreApplication::translate(
            "chiplore::Conversion", "the Dendy play speed (RATE) is not kept in an NSF file"));
    if (image.nsf2Flags != 0)
        losses.append(QCoreApplication::translate(
            "chiplore::Conversion", "the NSF2 flags (non-returning init, suppressed play, IRQ) "
                                    "are not kept in an NSF file"));
    // A version 1 header has to keep $7C to $7F at zero, so the flags go, and the length below is
    // given as 0.
    header.nsf2Flags = 0;
    const QByteArray nsf = MakeNsfHeader(header, 1, 0) + image.program;
    result.files.append({names[0], nsf});
    // Gets the header texts just written, so that a text cut short there is kept whole in the
    // list, and the new tune's name, which the list's lines have to point to.
    result.files.append({names[1], M3uFor(names[0], texts, header.headerTexts, source.reading,
                                          image.songs, losses)});
    return result;
}

}  // namespace chiplore
