/*
 * Splits paths at their last separator; shared templates do the work for both QString and
 * QByteArray, so decoded and raw paths split alike.
 */
#include "common/paths.h"

#include <QFile>

namespace chiplore {

namespace {

template <typename Text> Text DropTrailingSeparator(const Text& path)
{
    // Passed as a char because QByteArray matches bytes, not QChar.
    if (path.endsWith(char(PathSeparator.unicode())))
        return path.left(path.size() - 1);
    return path;
}

template <typename Text> Text FolderPart(const Text& path)
{
    const Text rest = DropTrailingSeparator(path);
    const qsizetype last = rest.lastIndexOf(char(PathSeparator.unicode()));
    // For "/a/b/", rest is "/a/b" and last is 2, giving "/a/"; for "/", rest is empty, and so is
    // the result.
    return last < 0 ? Text() : rest.left(last + 1);
}

template <typename Text> Text NamePart(const Text& path)
{
    const Text rest = DropTrailingSeparator(path);
    const qsizetype last = rest.lastIndexOf(char(PathSeparator.unicode()));
    return last < 0 ? rest : rest.mid(last + 1);
}

}  // namespace

QString FolderOf(const QString& path)
{
    return FolderPart(path);
}

QString FileNameOf(const QString& path)
{
    return NamePart(path);
}

QByteArray FolderOf(const QByteArray& path)
{
    return FolderPart(path);
}

QByteArray FileNameOf(const QByteArray& path)
{
    return NamePart(path);
}

QString DisplayName(const QByteArray& path)
{
    return QFile::decodeName(path);
}

}  // namespace chiplore
