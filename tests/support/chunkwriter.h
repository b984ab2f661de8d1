#pragma once

#include "support/testsupport.h"

#include <QByteArray>
#include <QList>

namespace chiplore::test {

// Builds NSFe and NSF2 files chunk by chunk, independently of the
// program's own reader and writer.

// One chunk: length, id, data. length overrides the length field (a lie,
// for broken files).
QByteArray ChunkBytes(const char* id, const QByteArray& data, qint64 length = -1);

// Texts, each followed by a NUL byte.
QByteArray NulTexts(const QList<QByteArray>& texts);
// Little-endian 32-bit values.
QByteArray Int32s(const QList<qint32>& values);

// An INFO chunk's data: addresses, NTSC, chips, songs and the first song
// (counted from 0).
QByteArray InfoData(int songs, int startFrom0 = 0, int chips = 0);

// A DATA chunk's data: a pattern, so that a stray change shows.
QByteArray ProgramBytes(int size);

// "NSFE" and the chunks as given (add INFO, DATA and NEND yourself).
QByteArray MakeNsfe(const QList<QByteArray>& chunks);

// The usual well-formed NSFe file: INFO, DATA, the chunks given, NEND.
QByteArray MakeNsfeWith(int songs, const QList<QByteArray>& chunks);

// An NSF2 file: a version-2 header with the fields, program data, and,
// when chunks are given, the chunks after it (the length of the program
// data in the header).
QByteArray MakeNsf2(const NsfFields& fields, int programSize, const QList<QByteArray>& chunks);

}  // namespace chiplore::test
