#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QMimeData;

namespace chiplore {

class FileList;
class JobProgress;

// A job over the rows of a list: an add, a removal, a refresh. It runs on
// the list's thread (the headers it needs are read on the pool) and tells
// whoever shows the list what to show by its signals, each at the moment the
// user is to see it; its steps and a Stop go through the JobProgress it runs
// with, at whose steps a window keeps itself alive. The window makes the job,
// listens to it, runs it and applies what it tells; nothing here touches a
// widget or asks the window for anything.
class ListJob : public QObject {
    Q_OBJECT

public:
    explicit ListJob(FileList& list);
    ~ListJob() override;

signals:
    // The status line's text.
    void statusText(const QString& text);
    // Off while a drop is worked through: the window then takes no input but
    // the Stop of the running job.
    void windowEnabled(bool enabled);
    // The toolbar, then the visible list: off while the rows must not change
    // under the job.
    void toolbarAndListEnabled(bool enabled);

protected:
    FileList& m_list;
};

// Adds files to the list: "Working..." on the status line, then the count
// line.
class AddJob final : public ListJob {
    Q_OBJECT

public:
    using ListJob::ListJob;

    // Appends the NSF files among the full paths picked in the open dialog,
    // in their order; the count line ends in " files". Nothing picked
    // changes nothing.
    void AddFiles(const QStringList& picked, JobProgress& progress);
    // Appends the NSF files among the local files of a drop, in drop order,
    // the window off meanwhile; the count line ends in " file(s)". Each
    // file: URL gives the percent-decoded bytes of its path, so a name in
    // any encoding names the very file that was dropped. Data without local
    // files changes nothing.
    void AddDroppedFiles(const QMimeData* data, JobProgress& progress);
    // Appends the NSF files among the given full paths by the rules of a
    // drop (folders, other files and files already listed are skipped), in
    // order; the program's command line comes this way.
    void AddPaths(const QList<QByteArray>& paths, JobProgress& progress);
    // The same for paths of which some may be folders: a folder gives, in
    // its place, every file under it, its subfolders included, each
    // folder's entries in the order of their names' bytes. Hidden files
    // and folders are skipped and symbolic links to folders are not walked
    // into. The walk steps as it goes and stops when asked, and then adds
    // nothing.
    void AddTree(const QList<QByteArray>& paths, JobProgress& progress);
};

// Rebuilds every preview from a fresh read of each file's header; files
// that no longer read leave the list. The toolbar and the list are off
// meanwhile; the count line ends in " files".
class RefreshJob final : public ListJob {
    Q_OBJECT

public:
    using ListJob::ListJob;

    void RefreshPreviews(JobProgress& progress);
};

// Removes rows from the list; touches no file.
class RemoveJob final : public ListJob {
    Q_OBJECT

public:
    using ListJob::ListJob;

    // Removes the rows selected (0-based, in any order, each at most once
    // counted); the count line, ending in " file(s)", comes also when none
    // is.
    void RemoveSelected(const QList<int>& selected);
};

}  // namespace chiplore
