// Keeps the program's memory out of core dumps and away from other processes of the same user.
#pragma once

// Makes the process non-dumpable (no core file, no ptrace attach or /proc/<pid>/mem read by
// the same user) and sets its core-file limit to zero. Called first thing in main(), before
// any password or database key is read.
void guardProcessMemory();
