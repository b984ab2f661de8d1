#pragma once

#include "options.h"

namespace chiplore::cli {

// Exit statuses.
inline constexpr int ExitDone = 0;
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
