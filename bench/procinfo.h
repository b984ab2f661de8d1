#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace chiplore::bench {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
inline long StatusKb(const char* field)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

// CLOCK_MONOTONIC in nanoseconds; the same clock in every process.
inline long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace chiplore::bench
