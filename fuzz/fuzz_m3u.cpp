// The M3U reader over arbitrary bytes: a list written back without changes
// is the same bytes, each song gets
// one track, a title set on a track reads back, with every other line
// as it was, and a tune's rename in its lines, put back, gives back the
// same bytes, whatever the names hold.

#include "fuzzcheck.h"

#include "nsf/m3u.h"
#include "nsf/metadata.h"

#include <cstdint>

using namespace chiplore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (SilenceQtMessages(), true);
    (void)silenced;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const M3uList list = ParseM3u(bytes);
    FUZZ_CHECK(JoinM3u(list) == bytes);
    for (const M3uEntry& entry : list.entries) {
        FUZZ_CHECK(entry.track >= 1 && entry.track <= 256);
        FUZZ_CHECK(entry.line >= 0 && entry.line < list.lines.size());
        qint32 ms = 0;
        if (ParseM3uTime(entry.fields.value(M3uField::Time), ms))
            FUZZ_CHECK(ms >= 0);
    }

    FileMetadata meta;
    meta.Read = true;
    meta.Songs = 5;
    for (int i = 1; i <= meta.Songs; ++i) {
        TrackMeta track;
        track.number = i;
        meta.Tracks.append(track);
    }
    ApplyM3u(meta, bytes, QByteArrayLiteral("game.nsf"));
    FUZZ_CHECK(meta.Tracks.size() == meta.Songs);
    QList<bool> seen(meta.Songs, false);
    for (const TrackMeta& track : meta.Tracks) {
        FUZZ_CHECK(track.number >= 1 && track.number <= meta.Songs);
        FUZZ_CHECK(!seen[track.number - 1]);
        seen[track.number - 1] = true;
    }

    M3uList changed = list;
    const QString title = QStringLiteral("Set, with a comma \\ and more");
    const qint32 time = 61500;
    SetM3uTrack(changed, QByteArrayLiteral("game.nsf"), 2, &title, &time, nullptr);
    const QByteArray written = JoinM3u(changed);
    FileMetadata after = meta;
    ApplyM3u(after, written, QByteArrayLiteral("game.nsf"));
    FUZZ_CHECK(after.Track(2) && after.Track(2)->title.text == title);
    FUZZ_CHECK(after.Track(2)->duration.ms == time);
    // Every other line is as it was.
    const M3uList reread = ParseM3u(written);
    qsizetype differing = 0;
    for (qsizetype i = 0; i < list.lines.size(); ++i)
        differing += i < reread.lines.size() && reread.lines[i] != list.lines[i] ? 1 : 0;
    FUZZ_CHECK(differing <= 1);

    for (const QByteArray& newName :
         {QByteArrayLiteral("New :: name.nsf"), QByteArrayLiteral("n.nsf::NSF,1"), QByteArray()}) {
        M3uList renamed = list;
        const auto parts = RenameTuneInM3u(renamed, QByteArrayLiteral("game.nsf"), newName);
        FUZZ_CHECK(RestoreTuneInM3u(renamed, parts, newName));
        FUZZ_CHECK(JoinM3u(renamed) == bytes);
    }
    return 0;
}
