#include "common/paths.h"

namespace chiplore {

namespace {

QString DropTrailingSeparator(const QString& path)
{
    if (path.endsWith(PathSeparator))
        return path.left(path.size() - 1);
    return path;
}

}  // namespace

QString FolderOf(const QString& path)
{
    const QString rest = DropTrailingSeparator(path);
    const qsizetype last = rest.lastIndexOf(PathSeparator);
    return last < 0 ? QString() : rest.left(last + 1);
}

QString FileNameOf(const QString& path)
{
    const QString rest = DropTrailingSeparator(path);
    const qsizetype last = rest.lastIndexOf(PathSeparator);
    return last < 0 ? rest : rest.mid(last + 1);
}

}  // namespace chiplore
