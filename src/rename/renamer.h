#pragma once

namespace chiplore {

struct AppSettings;
class FileList;
class FileSystem;
class ListHost;
class Prompter;

// Renames every listed file after the naming format, each within its own
// folder, optionally asking the user to confirm or edit each name. Entries
// whose file was dealt with leave the list; entries whose file could not be
// renamed stay, in their order. No file is ever replaced: a name in use, a
// refused name or any error leaves both files as they were.
void RenameFiles(FileList& list, const AppSettings& settings, Prompter& prompter, ListHost& host,
                 FileSystem& fs);

// The messages of a batch, for the user and for tests.
namespace RenameMessages {
inline constexpr const char* Title = "Error!";
inline constexpr const char* ConfirmTitle = "Confirm new filename";
inline constexpr const char* ConfirmPrompt = "Ok to rename, Cancel to skip.";
}  // namespace RenameMessages

}  // namespace chiplore
