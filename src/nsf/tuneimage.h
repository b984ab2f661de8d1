#pragma once

#include "nsf/nsfheader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace chiplore {

// One metadata chunk as a file holds it: its id and its data, byte for byte.
struct RawChunk {
    QByteArray id;  // four bytes
    QByteArray data;
};

// Everything a tune file says, whichever of its three forms it came in: the
// fields of an NSF header (or of an NSFe file's INFO, BANK, RATE and NSF2
// parts), the program bytes, and every other chunk in its order.
struct TuneImage {
    FileKind kind = FileKind::Nsf;
    int version = 1;  // the NSF header's version byte; 1 for an NSFe file
    int songs = 0;
    int startSong = 1;  // counted from 1
    quint16 load = 0;
    quint16 init = 0;
    quint16 play = 0;
    // The 96 bytes of the header's three texts; empty for an NSFe file,
    // which keeps its texts in its auth part.
    QByteArray headerTexts;
    quint16 ntscSpeed = 0;
    quint16 palSpeed = 0;
    std::array<quint8, 8> banks = {};
    bool bankSwitched = false;  // an NSF's banks are not all zero, or an NSFe has BANK
    quint8 region = 0;          // bit 0 PAL, bit 1 both
    quint8 chips = 0;
    quint8 nsf2Flags = 0;  // byte 0x7C of an NSF2 header, or an NSFe file's NSF2 part
    QByteArray program;
    // RATE's data where the file has one (an NSF header's speeds are
    // ntscSpeed and palSpeed; an NSFe file's too, where RATE gives them).
    QByteArray rate;
    bool hasRate = false;
    // The other chunks, in file order: every metadata chunk but INFO, DATA,
    // BANK, RATE, NSF2 and NEND.
    QList<RawChunk> chunks;

    const RawChunk* Find(const char* id) const;
};

// The speeds an NSFe file plays at without a RATE part, in microseconds
// a frame.
inline constexpr quint16 NsfeDefaultNtscSpeed = 16639;
inline constexpr quint16 NsfeDefaultPalSpeed = 19997;

// Reads any of the three forms. False, with the reason in words, for bytes
// that are none of them or that break off where a reader could not go on
// (a header cut short, an NSFe file without INFO or DATA, a part that runs
// past the end, NSF2 program data past the end).
bool ReadTuneImage(const QByteArray& bytes, TuneImage& image, QString* reason = nullptr);

// The 128-byte header of an NSF (version 1) or NSF2 (version 2) file for
// the image: the program's length at 0x7D for version 2 as given.
QByteArray MakeNsfHeader(const TuneImage& image, int version, qint64 programLength);

}  // namespace chiplore
