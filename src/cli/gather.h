#pragma once

#include "common/fserror.h"
#include "nsf/nsfheader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

namespace chiplore {
class FolderListings;
}

namespace chiplore::cli {

// One path to work on: given on the command line, or found in a folder.
struct Entry {
    QByteArray path;          // with the base folder before it, when one was given
    qsizetype shownFrom = 0;  // where the path as the user gave it begins
    bool named = false;       // given by the user rather than found by --recursive

    // The path as the user gave it (or as found from there): what is printed.
    QByteArrayView shown() const { return QByteArrayView(path).sliced(shownFrom); }
};

struct Gathered {
    std::vector<Entry> entries;  // in list order
    int errors = 0;              // paths that could not be taken (each reported)
    int passedOver = 0;          // folders named without recursive (each warned of)

    // The paths named that the command does nothing with: a script must not
    // take a run that passed one over for a success.
    int NotHandled() const { return errors + passedOver; }
};

// The paths in the order given. A folder is skipped with a warning, or with
// recursive taken whole: its entries sorted by name (bytes), each file in
// its place, each subfolder's files at the subfolder's place. Hidden
// entries and symbolic links to folders are not walked into. A path that
// does not exist, or a folder that cannot be read, is reported as an error.
// With a base folder (the working directory, as a full path) each relative
// path is taken within it, so that every entry's path is a full one; the
// paths printed stay the ones given. With listings, each folder walked
// whole is added to them, for the batch that follows.
Gathered GatherPaths(const QList<QByteArray>& paths, bool recursive,
                     const QByteArray& base = QByteArray(), FolderListings* listings = nullptr);

// Reads the header of an entry. When it does not read, reports why: an
// error for a file the user named that exists as a file but cannot be
// opened, or does not exist; a warning for one that is not an NSF file
// (hidden, not an ordinary file, no signature, too short). Of the files
// found in folders, those that are not NSF files pass silently, as the list
// skips them, and those that cannot be read are warnings.
// notHandled tells that the entry was one the user named: whether an error
// or a warning, the command did not do what it was asked for that path.
// With strict, a file the user named that is not an NSF file is reported as
// an error rather than a warning (what info asks for).
bool ReadEntry(const Entry& entry, NsfHeader& header, bool& notHandled, bool strict = false);

// Explains why a path gave no header, as ReadEntry reports it; false for a
// file that is simply not an NSF file, whose reason then says it is skipped
// unless skipped is false.
// readError is what the header read said (None: the bytes are not NSF).
bool ExplainUnreadable(const QByteArray& path, FsError readError, QString& why,
                       bool skipped = true);

}  // namespace chiplore::cli
