// The allocator's thresholds for large blocks, for the whole process.
#include "widgets/largeblocks.h"

#include <malloc.h>
#include <mutex>

namespace {
// The C library's defaults: blocks from 128 KiB are mapped; the heap's free top past 128 KiB
// goes back to the system.
constexpr int mappedFrom = 128 * 1024;
constexpr int trimmedPast = 128 * 1024;
std::mutex settingsLock;
int printing = 0;
} // namespace

void keepLargeBlocksMapped()
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    mallopt(M_MMAP_THRESHOLD, mappedFrom);
}

LargeBlocksInHeap::LargeBlocksInHeap()
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    if (printing++ > 0)
        return;
    // Blocks up to 32 MiB (the most glibc allows) come from the heap, and its free top goes back
    // only past 128 MiB: a page's four blocks stay for the next page.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

LargeBlocksInHeap::~LargeBlocksInHeap()
{
    const std::lock_guard<std::mutex> hold(settingsLock);
    if (--printing > 0)
        return;
    mallopt(M_MMAP_THRESHOLD, mappedFrom);
    mallopt(M_TRIM_THRESHOLD, trimmedPast);
    malloc_trim(0);
}
