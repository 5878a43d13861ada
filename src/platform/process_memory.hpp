#pragma once

namespace stepavg::platform {

// Makes the C library hand every large block (a megabyte or more: the pieces of an inflated
// in-file, the chunks of the parallel reading) back to the system once it is freed. glibc
// otherwise raises its threshold for such blocks to the size of each one freed, and from then
// on carves them from the arenas of the threads that ask, where they stay resident when freed:
// a run whose pieces vary in size (gzip members cut at guessed starts) then holds a quarter
// more at its peak (bench/README.md). Once, at the start of the process; nothing elsewhere.
void return_large_blocks_to_the_system();

// Keeps the address space of the process near its resident memory, whatever the thread count,
// so that a limit on it (RLIMIT_AS, as clusters set it) binds what the run holds, not how many
// threads it starts: glibc otherwise gives each thread that allocates a heap arena of its own,
// 64 MiB of address space each, and each thread a stack of the size of the stack limit (8 MiB
// as a rule), so that on many threads the address space reaches many times the memory held.
// One arena and stacks of 2 MiB (the threads' work takes a few kilobytes of stack; their
// buffers are on the heap) leave mostly the room of the rows of the chunks in flight, which
// their reads hardly touch, at the same speed (bench/README.md). Once, at the start of the
// process, before any thread starts; a call that fails leaves the system's sizes, nothing else.
void keep_address_space_near_resident_memory();

}  // namespace stepavg::platform
