// Start-up hardening: the process holds the database key and typed passwords in memory.
#include "app/processguard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void guardProcessMemory()
{
    // Both are best effort: a system that refuses them still runs the program.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_CORE, &none);
}
