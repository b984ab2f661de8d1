#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace chiplore::cli {

// chiplore-cli keeps every path as the bytes it was given. The core still
// takes paths as QString; these two are the one place where they cross.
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
