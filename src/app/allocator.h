// How the C library's allocator hands memory back to the system, set once for the process.
#pragma once

// Keeps large freed blocks in the heap instead of returning them at once. Qt's PDF writer takes
// and frees four blocks of 16 MiB for every page it writes; returned each time, they cost system
// calls and, while another thread of the process runs, a flush of the other cores' address
// caches: on a busy machine, up to a third of the painting thread's time in a long report.
// Called first in main(), before any thread starts.
void keepLargeBlocksInHeap();
