#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace chiplore::cli {

// chiplore-cli keeps every path as the bytes it was given. The core still
// takes paths as QString; these are the one place where they cross. Once
// the core holds paths as bytes, CorePath gives back its argument,
// BytePath goes, CoreTakesPath is always true, and the expected failures
// of tst_cli's nonUtf8Name go with them.
inline QString CorePath(const QByteArray& path)
{
    return QFile::decodeName(path);
}

inline QByteArray BytePath(const QString& path)
{
    return QFile::encodeName(path);
}

// False for a path the QString boundary would change (one that is not
// UTF-8): today's core cannot reach that file.
inline bool CoreTakesPath(const QByteArray& path)
{
    return BytePath(CorePath(path)) == path;
}

}  // namespace chiplore::cli
