#pragma once

#include <malloc.h>

namespace chiplore {

// Keeps the allocator's threshold for blocks mapped on their own at its
// first value (128 KiB). glibc raises it to the size of each such block
// that is freed, up to 32 MiB, and the size of free memory it keeps before
// giving any back with it: after the first large array of an add or a plan
// is freed, the next ones come from the heap and stay resident once freed.
// Held fixed, an array the size of a list's rows is mapped and given back
// whole. Set once, at the start.
inline void KeepLargeBlocksMapped()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace chiplore
