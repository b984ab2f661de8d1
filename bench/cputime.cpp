/*
 * Measures where a run's time goes: the processor time of this process, and the system calls of
 * another program as strace summed them up. Two SelfCpuTime readings are subtracted to give the
 * cost of the work between them. ParseStraceSummary fills a SyscallCount, which PerFile turns into
 * text; a non-empty skipped carries the reason through to that text when there is no count.
 */
#include "cputime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace {

double Ms(const timeval& t)
{
    return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
}

}  // namespace

CpuTime SelfCpuTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {Ms(usage.ru_utime), Ms(usage.ru_stime)};
}

CpuTime operator-(const CpuTime& a, const CpuTime& b)
{
    return {a.userMs - b.userMs, a.systemMs - b.systemMs};
}

SyscallCount ParseStraceSummary(const std::string& path)
{
    // "% time     seconds  usecs/call     calls    errors syscall", a rule,
    // a row per call ("errors" may be empty), a rule and "total".
    SyscallCount count;
    std::ifstream in(path);
    if (!in) {
        count.skipped = "strace wrote no summary";
        return count;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        // Passes over the heading and the rules, whose first word is not a number. A row without
        // errors still has five words, so five is the least accepted.
        if (fields.size() < 5 || fields[0].find_first_not_of("0123456789.") != std::string::npos)
            continue;
        // The calls stand fourth whether or not the errors column is filled; the name is taken
        // from the end for the same reason.
        const long long calls = std::atoll(fields[3].c_str());
        if (fields.back() == "total")
            count.calls = calls;
        else
            count.byCall.emplace_back(fields.back(), calls);
    }
    // Stable, so calls with equal counts keep the order strace gave them.
    std::stable_sort(count.byCall.begin(), count.byCall.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (count.calls == 0)
        count.skipped = "strace counted no calls";
    return count;
}

std::string StraceProgram()
{
    for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
        if (std::filesystem::exists(path))
            return path;
    }
    return {};
}

std::string PerFile(const SyscallCount& count, long long files, int most)
{
    if (!count.skipped.empty())
        return "not counted (" + count.skipped + ")";
    char text[64];
    // files must not be 0. With 610 calls over 100 files this gives "6.10 per file".
    std::snprintf(text, sizeof text, "%.2f per file", double(count.calls) / double(files));
    std::string out = text;
    out += " (";
    for (int i = 0; i < most && i < int(count.byCall.size()); ++i) {
        std::snprintf(text, sizeof text, "%s%s %.2f", i ? ", " : "",
                      count.byCall[std::size_t(i)].first.c_str(),
                      double(count.byCall[std::size_t(i)].second) / double(files));
        out += text;
    }
    return out + ")";
}
