#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace chiplore {

// How many threads share out work over many rows: the cores this process
// may use, at most eight.
inline int RowThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cores, 1, 8);
}

// Runs work(part) for each of parts parts, each on a thread of its own (the
// first on this one), and returns once all are done.
template <typename Work> void OnThreads(int parts, const Work& work)
{
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(std::max(parts - 1, 0)));
    for (int part = 1; part < parts; ++part)
        threads.emplace_back([&work, part] { work(part); });
    if (parts > 0)
        work(0);
    for (std::thread& thread : threads)
        thread.join();
}

// Runs work(first, last) over count items in shares of about the same
// size, on several threads when there are at least minimum items.
template <typename Work> void OverShares(std::size_t count, std::size_t minimum, const Work& work)
{
    const int parts = count < minimum ? 1 : RowThreads();
    const std::size_t share = (count + std::size_t(parts) - 1) / std::size_t(parts);
    OnThreads(parts, [&](int part) {
        const std::size_t first = std::min(count, std::size_t(part) * share);
        work(first, std::min(count, first + share));
    });
}

}  // namespace chiplore
