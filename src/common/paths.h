#pragma once

#include <QString>

namespace chiplore {

// The path separator of this platform. Names on Linux may hold a backslash,
// so paths are split on this character only.
inline constexpr QChar PathSeparator = QLatin1Char('/');

// Everything up to and including the last separator (one trailing separator
// is dropped first), or an empty text when there is none.
QString FolderOf(const QString& path);

// Everything after the last separator (one trailing separator is dropped
// first), or the whole text when there is none.
QString FileNameOf(const QString& path);

}  // namespace chiplore
