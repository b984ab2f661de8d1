// The checker and the converter over arbitrary bytes (an NSF, NSF2 or NSFe
// file, or none): neither reads outside the bytes; a check of a file says
// each problem with a code word the checker knows; and a file that converts
// gives files that read back with the same program bytes and fields, and
// whose every carried chunk comes back byte for byte from NSFe to NSF2 and
// back.

#include "fuzzcheck.h"

#include "nsf/conversion.h"
#include "nsf/filecheck.h"
#include "nsf/tuneimage.h"

#include <cstdint>
#include <cstring>

using namespace chiplore;

namespace {

bool SameCarried(const TuneImage& a, const TuneImage& b)
{
    // A first song neither form can say becomes song 1, and the loss is told.
    const bool startKept =
        a.startSong < 1 || a.startSong > 255 ? b.startSong == 1 : a.startSong == b.startSong;
    return a.songs == b.songs && startKept && a.load == b.load && a.init == b.init
           && a.play == b.play && a.banks == b.banks && a.bankSwitched == b.bankSwitched
           && a.region == b.region && a.chips == b.chips && a.ntscSpeed == b.ntscSpeed
           && a.palSpeed == b.palSpeed && a.program == b.program;
}

bool KnownCode(const char* code)
{
    for (const CheckRule& rule : CheckRules()) {
        if (std::strcmp(rule.code, code) == 0)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (SilenceQtMessages(), true);
    (void)silenced;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    for (const FileProblem& problem : CheckTuneBytes(bytes)) {
        FUZZ_CHECK(KnownCode(problem.code));
        FUZZ_CHECK(!problem.what.isEmpty());
    }
    // The same bytes as an M3U list beside files of two songs.
    for (const FileProblem& problem :
         CheckM3uBytes(bytes, [](const QByteArray& name) { return name.size() % 3 - 1; }))
        FUZZ_CHECK(KnownCode(problem.code));

    TuneImage source;
    if (!ReadTuneImage(bytes, source))
        return 0;
    for (TuneForm target : {TuneForm::Nsfe, TuneForm::Nsf2, TuneForm::Nsf}) {
        ConversionSource from;
        from.bytes = bytes;
        from.fileName = "a.nsf";
        from.reading = HeaderEncoding::Auto;
        const Conversion made = ConvertTune(from, target);
        if (!made.error.isEmpty()) {
            FUZZ_CHECK(made.files.isEmpty());
            continue;
        }
        FUZZ_CHECK(made.files.size() == (target == TuneForm::Nsf ? 2 : 1));
        TuneImage result;
        FUZZ_CHECK(ReadTuneImage(made.files[0].bytes, result));
        FUZZ_CHECK(SameCarried(source, result));
        if (target != TuneForm::Nsf)
            FUZZ_CHECK(result.nsf2Flags == source.nsf2Flags);
        if (source.kind == FileKind::Nsfe && target == TuneForm::Nsf2) {
            ConversionSource again;
            again.bytes = made.files[0].bytes;
            again.fileName = "a.nsf";
            again.reading = HeaderEncoding::Auto;
            const Conversion back = ConvertTune(again, TuneForm::Nsfe);
            FUZZ_CHECK(back.error.isEmpty());
            TuneImage round;
            FUZZ_CHECK(ReadTuneImage(back.files[0].bytes, round));
            FUZZ_CHECK(SameCarried(source, round));
            // Every chunk the NSFe file had comes back (an auth part is made
            // where it had none).
            qsizetype at = 0;
            for (const RawChunk& chunk : source.chunks) {
                while (at < round.chunks.size() && round.chunks[at].id != chunk.id)
                    ++at;
                FUZZ_CHECK(at < round.chunks.size() && round.chunks[at].data == chunk.data);
                ++at;
            }
        }
    }
    return 0;
}
