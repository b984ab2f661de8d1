#pragma once

#include "common/filesave.h"
#include "common/filesystem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace chiplore {

// New files made together, so that many of them share the disk's syncs.
// Each group of files (the files of one conversion) is made all or none,
// and no file is ever replaced. A file is written first without a name
// (O_TMPFILE: a crash or a kill before it has its name leaves nothing
// behind) or, where the file system makes no such files, under a hidden
// name of its own (TemporaryFile); it gets its name only once its bytes
// are on the disk, so it is whole or absent. Which file each will be is
// known before it has its name, so that the journal can hold it first.
//
//   Add() each group: its files written, their way to the disk begun;
//   SyncData(): every file's bytes on the disk;
//   Link() each group: its files take their names, never replacing one;
//   SyncFolders(): the new names on the disk, one sync a folder.
//
// What was not given its name is removed when the batch goes. Each step is
// announced to FileSystem::BeforeSaveStep with the file's path.
class NewFileBatch {
public:
    struct File {
        QByteArray path;
        EntryIdentity id;     // once its bytes are on the disk; again once named
        quint64 content = 0;  // HeadFingerprint of all its bytes
    };
    struct Group {
        QList<File> files;
        bool failed = false;
        bool nameInUse = false;  // a file has the name of one of them
        bool named = false;      // Link() gave them their names
        QString reason;          // plain words that follow "PATH: "
        QByteArray failedPath;   // the file it failed on
    };

    explicit NewFileBatch(FileSystem& fs);
    ~NewFileBatch();
    NewFileBatch(const NewFileBatch&) = delete;
    NewFileBatch& operator=(const NewFileBatch&) = delete;

    // Writes a group's files (paths[i] gets bytes[i]); its number. A group
    // that cannot be written is failed, with nothing of it left.
    int Add(const QList<QByteArray>& paths, const QList<QByteArray>& bytes);
    // Waits until the bytes of every group's files are on the disk; a group
    // a file of which does not get there is failed.
    void SyncData();
    // Gives a group's files their names, in order; should one fail (a name
    // taken meanwhile, most often), those named before it are removed
    // again. False when the group failed.
    bool Link(int group);
    // Syncs every folder a file took a name in.
    void SyncFolders();

    int GroupCount() const { return int(m_groups.size()); }
    const Group& GroupAt(int group) const { return m_groups[std::size_t(group)]; }

private:
    struct Pending {
        QByteArray name;
        int dir = -1;  // the folder's, owned by the batch
        int fd = -1;   // an unnamed file
        TemporaryFile temporary;
        bool named = false;
    };
    struct Folder {
        int fd = -1;
        bool unnamedFiles = true;  // its file system makes O_TMPFILE files
        bool dirty = false;        // a name was made in it
        QByteArray shown;          // a path in it, for the announcement
    };

    Folder* FolderFor(const QByteArray& folder, int& err);
    bool Announce(SaveStep step, const QByteArray& path, Group& group);
    void Fail(int group, const QByteArray& path, const QString& reason, bool nameInUse = false);
    void Discard(int group);
    int FdOf(const Pending& file) const;

    FileSystem& m_fs;
    std::vector<Group> m_groups;
    std::vector<std::vector<std::unique_ptr<Pending>>> m_pending;
    std::map<QByteArray, Folder> m_folders;
};

}  // namespace chiplore
