#include "gather.h"

#include "nsf/metadata.h"

#include "common/filesystem.h"
#include "output.h"
#include "rename/planner.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore::cli {

namespace {

QString SystemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray NameOf(const QByteArray& path)
{
    QByteArray rest = path;
    if (rest.endsWith('/'))
        rest.chop(1);
    const qsizetype slash = rest.lastIndexOf('/');
    return slash < 0 ? rest : rest.mid(slash + 1);
}

// A file's path made ready for one call relative to its folder: a path the
// kernel takes whole goes as it is; of a longer one the folder is opened (in
// stretches the kernel takes) and the last name is used relative to it.
class LeafAt {
public:
    explicit LeafAt(const QByteArray& path) : m_name(path)
    {
        if (path.size() < PATH_MAX)
            return;
        const qsizetype slash = path.lastIndexOf('/');
        m_name = path.mid(slash + 1);
        m_dir = OpenFolder(path.left(slash + 1), false, m_error);
    }
    ~LeafAt()
    {
        if (m_dir >= 0)
            ::close(m_dir);
    }
    LeafAt(const LeafAt&) = delete;
    LeafAt& operator=(const LeafAt&) = delete;

    // The errno of opening the folder, or 0.
    int error() const { return m_dir < 0 && m_error != 0 ? m_error : 0; }
    int dir() const { return m_dir >= 0 ? m_dir : AT_FDCWD; }
    const char* name() const { return m_name.constData(); }

private:
    QByteArray m_name;
    int m_dir = -1;
    int m_error = 0;
};

// Walks the open folder at path (the descriptor is the walk's to close):
// its entries in the order of their names' bytes, each subfolder opened
// relative to it, so that no call takes a whole path and a tree reaches as
// deep as it goes, past PATH_MAX too. shownFrom: where the path as given
// begins in folder.
void Walk(int fd, const QByteArray& folder, qsizetype shownFrom, Gathered& out,
          FolderListings* listings)
{
    const auto shown = [shownFrom](const QByteArray& path) {
        return QByteArrayView(path).sliced(shownFrom);
    };
    // Described before its first entry is read, for a listing handed on.
    FolderInfo info;
    const bool described = listings && FolderReading::Describe(fd, info);
    std::optional<FolderReading> reading;
    if (described)
        reading.emplace(fd, info);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        FileError(shown(folder),
                  QCoreApplication::translate("chiplore::cli", "the folder cannot be read: %1")
                      .arg(SystemReason(errno)));
        ::close(fd);
        ++out.errors;
        return;
    }
    // The names one after another in one buffer, each ended by its NUL.
    std::string names;
    struct Item {
        std::size_t at;  // in names
        std::size_t size;
        bool isFolder;
    };
    std::vector<Item> items;
    // Every name but "." and "..", for the listing (hidden ones too).
    std::vector<std::pair<std::size_t, std::size_t>> listed;
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        // Hidden entries, "." and ".." among them: the list never takes a
        // hidden file, and a hidden folder is no place for a collection.
        if (entry->d_name[0] == '.') {
            const char* name = entry->d_name;
            if (reading && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0')) {
                const std::size_t size = std::strlen(name);
                reading->Note(QByteArrayView(name, qsizetype(size)));
                listed.emplace_back(names.size(), size);
                names.append(name, size + 1);
            }
            errno = 0;
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                       && S_ISDIR(st.st_mode);
        }
        const std::size_t size = std::strlen(entry->d_name);
        if (reading) {
            reading->Note(QByteArrayView(entry->d_name, qsizetype(size)));
            listed.emplace_back(names.size(), size);
        }
        items.push_back({names.size(), size, isFolder});
        names.append(entry->d_name, size + 1);
        errno = 0;
    }
    const int readError = errno;
    if (readError != 0) {
        FileError(shown(folder), QCoreApplication::translate(
                                     "chiplore::cli", "the folder cannot be read to its end: %1")
                                     .arg(SystemReason(readError)));
        ++out.errors;
    }
    const char* const base = names.data();
    if (reading && readError == 0) {
        // Read to its end: the batch after the walk takes this listing
        // while the folder stays as it was.
        reading->End(::dirfd(dir), info);
        std::vector<QByteArrayView> views;
        views.reserve(listed.size());
        for (const auto& [at, size] : listed)
            views.emplace_back(base + at, qsizetype(size));
        listings->Add(folder.endsWith('/') ? folder : folder + '/', info, views);
    }
    listed = {};
    std::sort(items.begin(), items.end(), [base](const Item& a, const Item& b) {
        return std::strcmp(base + a.at, base + b.at) < 0;
    });
    const bool withSeparator = folder.endsWith('/');
    for (const Item& item : items) {
        QByteArray path;
        path.reserve(folder.size() + 1 + qsizetype(item.size));
        path.append(folder);
        if (!withSeparator)
            path.append('/');
        path.append(base + item.at, qsizetype(item.size));
        if (!item.isFolder) {
            out.entries.push_back({std::move(path), shownFrom, false});
            continue;
        }
        // A link put in the folder's place meanwhile is not followed.
        const int inner =
            ::openat(::dirfd(dir), base + item.at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            FileError(shown(path),
                      QCoreApplication::translate("chiplore::cli", "the folder cannot be read: %1")
                          .arg(SystemReason(errno)));
            ++out.errors;
            continue;
        }
        Walk(inner, path, shownFrom, out, listings);
    }
    ::closedir(dir);
}

}  // namespace

Gathered GatherPaths(const QList<QByteArray>& paths, bool recursive, const QByteArray& base,
                     FolderListings* listings)
{
    Gathered out;
    const QByteArray prefix = base.isEmpty() || base.endsWith('/') ? base : base + '/';
    for (const QByteArray& given : paths) {
        const bool within = !given.startsWith('/') && !given.isEmpty();
        const QByteArray path = within ? prefix + given : given;
        const qsizetype shownFrom = within ? prefix.size() : 0;
        // Through the file system layer, which takes a path of any length.
        FileSystem::Kind kind = FileSystem::Kind::Other;
        const int err = path.isEmpty() ? ENOENT : RealFileSystem().KindOf(path, kind);
        if (err != 0) {
            FileError(given, given.isEmpty() ? QCoreApplication::translate(
                                 "chiplore::cli", "an empty path names no file")
                                             : SystemReason(err));
            ++out.errors;
            continue;
        }
        if (kind != FileSystem::Kind::Folder) {
            out.entries.push_back({path, shownFrom, true});
            continue;
        }
        if (!recursive) {
            FileWarning(given,
                        QCoreApplication::translate(
                            "chiplore::cli", "is a folder, skipped (--recursive takes its files)"));
            ++out.passedOver;
            continue;
        }
        int openError = 0;
        const int fd = OpenFolder(path, true, openError);
        if (fd < 0) {
            FileError(given,
                      QCoreApplication::translate("chiplore::cli", "the folder cannot be read: %1")
                          .arg(SystemReason(openError)));
            ++out.errors;
            continue;
        }
        Walk(fd, path, shownFrom, out, listings);
    }
    return out;
}

bool ExplainUnreadable(const QByteArray& path, FsError readError, QString& why, bool skipped)
{
    const auto passedOver = [skipped](const QString& reason) {
        return skipped ? QCoreApplication::translate("chiplore::cli", "%1, skipped").arg(reason)
                       : reason;
    };
    if (readError == FsError::None) {
        // Its bytes were read: they are not an NSF file's. An NSFe file
        // whose chunks do not read says what is wrong with them.
        const FileMetadata meta = ReadMetadata(path, RealFileSystem());
        if (meta.Kind == FileKind::Nsfe && !meta.Error.isEmpty()) {
            why = passedOver(QCoreApplication::translate("chiplore::cli", "an NSFe file that %1")
                                 .arg(meta.Error));
            return false;
        }
        why = passedOver(QCoreApplication::translate("chiplore::cli", "not an NSF file"));
        return false;
    }
    const LeafAt at(path);
    struct stat st {};
    if (at.error() != 0 || ::fstatat(at.dir(), at.name(), &st, 0) != 0) {
        why = SystemReason(at.error() != 0 ? at.error() : errno);
        return true;
    }
    if (NameOf(path).startsWith('.')) {
        why = passedOver(QCoreApplication::translate("chiplore::cli", "a hidden file"));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = passedOver(QCoreApplication::translate("chiplore::cli", "not an ordinary file"));
        return false;
    }
    const int fd = ::openat(at.dir(), at.name(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = QCoreApplication::translate("chiplore::cli", "cannot be read: %1")
                  .arg(SystemReason(errno));
        return true;
    }
    ::close(fd);
    why = QCoreApplication::translate("chiplore::cli", "cannot be read: %1")
              .arg(FsErrorText(readError));
    return true;
}

bool ReadEntry(const Entry& entry, NsfHeader& header, bool& notHandled, bool strict)
{
    notHandled = false;
    header.FilePath = entry.path;
    FsError readError = FsError::None;
    if (ReadHeader(header, RealFileSystem(), nullptr, &readError))
        return true;
    // Of a file found in a folder nobody asked for more than its NSF file:
    // one that cannot be read may be no NSF file at all.
    QString why;
    const bool failed = ExplainUnreadable(entry.path, readError, why);
    notHandled = entry.named;
    const bool isError = (failed || strict) && entry.named;
    if (isError && !failed)
        ExplainUnreadable(entry.path, readError, why, false);  // an error, not passed over
    if (isError)
        FileError(entry.shown(), why);
    else if (failed || entry.named)
        FileWarning(entry.shown(), why);
    return false;
}

}  // namespace chiplore::cli
