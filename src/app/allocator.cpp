// The allocator's thresholds for the whole process.
#include "app/allocator.h"

#include <malloc.h>

void keepLargeBlocksInHeap()
{
    // Blocks up to 32 MiB (the most glibc allows) come from the heap, and its free top goes back
    // to the system only past 128 MiB: a page's four blocks stay for the next page. Blocks never
    // written to take no memory, and malloc_trim still hands everything back.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}
