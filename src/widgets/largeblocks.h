// How the C library's allocator serves large blocks: mapped pages of their own, except while
// a report is printed.
#pragma once

// Large blocks (a list's columns, an export's buffers) stay mapped pages of their own, freed
// to the system at once. By default the C library raises its size for mapping to that of each
// large block freed, and from then on serves such blocks from its heap: after one large export
// every later reading of the register list ran a fifth to a half slower (a growing column is
// copied in the heap, moved by the system when mapped). The default's first size, kept fixed.
// Called first in main(), before any thread starts.
void keepLargeBlocksMapped();

// While one lives, large freed blocks stay in the heap instead. Qt's PDF writer takes and frees
// four blocks of 16 MiB for every page it writes; returned each time, they cost system calls
// and, while the planning thread runs, a flush of the other cores' address caches: on a busy
// machine, up to a third of the painting thread's time in a long report. At the last one's end
// the mapping size is back and the heap's free memory goes back to the system.
class LargeBlocksInHeap
{
public:
    LargeBlocksInHeap();
    ~LargeBlocksInHeap();
    LargeBlocksInHeap(const LargeBlocksInHeap &) = delete;
    LargeBlocksInHeap &operator=(const LargeBlocksInHeap &) = delete;
};
