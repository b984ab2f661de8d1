#pragma once

#include "options.h"

#include <optional>

namespace chiplore::cli {

// How header texts are read: --encoding, else the stored setting; none
// (after saying why) where the store could not be read and none was given.
std::optional<HeaderEncoding> ReadingFor(const Options& options);

// Exit statuses.
inline constexpr int ExitDone = 0;
// Also replaces ExitDone in main when stdout cannot be flushed; other statuses stay.
inline constexpr int ExitNotAll = 1;
inline constexpr int ExitUsage = 2;

int RunInfo(const Options& options);
int RunTag(const Options& options);
int RunRename(const Options& options);
int RunUndo(const Options& options);
int RunExport(const Options& options);
int RunM3u(const Options& options);
int RunLengths(const Options& options);
int RunCheck(const Options& options);
int RunConvert(const Options& options);

}  // namespace chiplore::cli
