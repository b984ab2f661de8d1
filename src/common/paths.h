#pragma once

#include <QByteArray>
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

// The same for a path as the kernel gives and takes it: bytes in no
// particular encoding. Every path the program keeps is held this way.
QByteArray FolderOf(const QByteArray& path);
QByteArray FileNameOf(const QByteArray& path);

// A path or name as shown to the user: decoded from the file system's
// encoding, each byte that does not decode shown as U+FFFD. Never turned
// back into a path.
QString DisplayName(const QByteArray& path);

}  // namespace chiplore
