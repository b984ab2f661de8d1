#pragma once

#include "nsfset.h"

#include <string>

namespace chiplore::bench {

// The file-system work of the program's operations and nothing else, in
// plain C++ on the POSIX calls: no toolkit, no text conversion, no list.

constexpr int HeaderBytes = 124;

// Appends the name "%T %F.nsf" with the default chip texts makes of the
// header, for the titles the generated files hold.
void AppendNewName(std::string& out, const unsigned char (&header)[HeaderBytes]);

struct BaselineResult {
    int read = 0;     // headers read
    int renamed = 0;  // files renamed
    int taken = 0;    // renames refused because the name exists
};

// For each of the first n files: the ordinary-file lookup (stat, a regular
// file, a visible name), open, read of the 124 header bytes, close.
BaselineResult BaselineRead(const NsfSet& set, int n);

// The same read on several threads at once, each taking the next file.
BaselineResult BaselineReadParallel(const NsfSet& set, int n, int threads);

// The same read, then the new name built from the header and a rename that
// never replaces an existing file.
BaselineResult BaselineRename(const NsfSet& set, int n);

// The fair baselines: the least work for the same result with the
// program's parallelism. Each folder is opened once and every file is
// reached relative to it (openat, then fstat on the descriptor for a
// regular file: no stat before the open), as the program does.

// The threads the program reads headers on: twice the cores, 8 to 32.
int ProgramReadThreads();

// The header of each of the first n files read on threads threads, each
// taking the next file.
BaselineResult FairRead(const NsfSet& set, int n, int threads);

// The same read on one thread, then the new name and a rename relative to
// the folder that never replaces a file (renameat2 RENAME_NOREPLACE).
BaselineResult FairRename(const NsfSet& set, int n);

}  // namespace chiplore::bench
