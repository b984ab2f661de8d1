#pragma once

#include <string>
#include <vector>

namespace chiplore::bench {

// One generated file: where it is made, and where a rename with the default
// format "%T %F.nsf" and the default chip texts puts it.
struct BenchFile {
    std::string path;
    std::string target;
    bool nameTaken = false;  // target is held by another file when its turn comes
};

// N valid NSF files spread over some folders (ten unless asked) under one root, with varied
// titles, artists, copyrights, song counts and chip bits. About one file in
// a hundred gets a new name that is already taken: either a file outside the
// list already bears it, or an earlier file of the same folder gets it first.
// The layout depends on N and the root only, so a sub-process can describe
// the same files without writing them.
class NsfSet {
public:
    static constexpr int DefaultFolders = 10;

    NsfSet(std::string root, int count, int folders = DefaultFolders);

    const std::string& root() const { return m_root; }
    const std::vector<BenchFile>& files() const { return m_files; }
    int count() const { return int(m_files.size()); }
    int folders() const { return m_folders; }

    // Writes the folders, the files and the files that hold taken names.
    // False (with a message on stderr) when a file cannot be written.
    bool Write() const;
    // Puts every one of the first n files back under its generated name;
    // returns how many had to be moved.
    int Restore(int n) const;
    // Writes what the file system still holds in memory for the root to
    // the disk and waits for it, so that the next timed operation does not
    // pay for the work of the last one.
    void Settle() const;
    // Removes the root and everything under it.
    void Remove() const;

private:
    std::string m_root;
    int m_folders;
    std::vector<BenchFile> m_files;
    std::vector<std::string> m_holders;  // files outside the list that hold a taken name
};

}  // namespace chiplore::bench
