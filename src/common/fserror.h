#pragma once

#include <QString>

namespace chiplore {

// What went wrong in a call into the file system (FileSystem), in the
// words the program tells apart.
enum class FsError {
    None,
    NotFound,
    Exists,
    AccessDenied,
    NameTooLong,
    ReadOnlyFileSystem,
    NoSpace,
    NotOrdinaryFile,
    Io,
    Other,
};

// A user-readable word for an error, for tests and diagnostics.
const char* FsErrorName(FsError error);
// The same words in the user's language, for a reason the user reads.
QString FsErrorText(FsError error);

// The error for an errno of a file-system call.
FsError FsErrorFromErrno(int err);

}  // namespace chiplore
