#pragma once

#include "common/headercodec.h"
#include "nsf/nsfheader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace chiplore {

// The form a tune is converted to.
enum class TuneForm { Nsf, Nsf2, Nsfe };

// "nsf", "nsf2", "nsfe"; false for another name.
bool TuneFormFromName(QByteArrayView name, TuneForm& form);
const char* TuneFormName(TuneForm form);

// What a conversion reads.
struct ConversionSource {
    QByteArray bytes;     // the tune file, whole
    QByteArray fileName;  // its name in its folder
    QByteArray m3u;       // the M3U list beside an NSF file, where it has one
    bool hasM3u = false;
    // How an NSF header's texts read, and so how they are written: the
    // "Header text" setting.
    HeaderEncoding reading = HeaderEncoding::Windows1252;
};

struct ConvertedFile {
    QByteArray name;  // in the source's folder
    QByteArray bytes;
};

struct Conversion {
    QString error;  // why the file cannot be converted; no files then
    FileKind sourceKind = FileKind::Nsf;
    QList<ConvertedFile> files;  // the tune, then (for an NSF file) its M3U list
    QStringList losses;          // what the target cannot hold, each in words
};

// The names a conversion gives its files: the source's stem with the new
// ending, and for NSF its M3U list; where that is the source's own name
// (NSF and NSF2 share ".nsf") the stem gets " (NSF2)" or " (NSF)".
QList<QByteArray> ConvertedNames(const QByteArray& fileName, FileKind sourceKind, TuneForm target);

// Converts a tune: program bytes, addresses, banks, speeds, region, chips
// and NSF2 flags unchanged, every metadata chunk the target can hold byte
// for byte, the rest said in losses.
Conversion ConvertTune(const ConversionSource& source, TuneForm target);

// The M3U comment lines that keep a text an NSF header cannot hold whole:
// "# @TITLE ", "# @ARTIST ", "# @COPYRIGHT ", "# @RIPPER ".
inline constexpr const char* M3uTextTags[4] = {"# @TITLE ", "# @ARTIST ", "# @COPYRIGHT ",
                                               "# @RIPPER "};

}  // namespace chiplore
