#pragma once

#include <string>
#include <utility>
#include <vector>

// Where a measured run spends its time: the processor time it took in user
// space and in the kernel, and the system calls it made.

struct CpuTime {
    double userMs = 0;
    double systemMs = 0;
};

// This process's processor time so far, all its threads together.
CpuTime SelfCpuTime();
CpuTime operator-(const CpuTime& a, const CpuTime& b);

// The system calls of one run of a program, counted by strace -c -f.
struct SyscallCount {
    std::string skipped;  // why not counted, when it was not
    long long calls = 0;
    std::vector<std::pair<std::string, long long>> byCall;  // most first
};

// Reads the summary strace -c writes.
SyscallCount ParseStraceSummary(const std::string& path);

// The strace program, or empty where it is not installed.
std::string StraceProgram();

// "6.1 per file (openat 1.0, read 1.0, ...)": the calls per file, with the
// most made ones.
std::string PerFile(const SyscallCount& count, long long files, int most = 6);
