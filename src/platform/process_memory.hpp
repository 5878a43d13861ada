#pragma once

namespace stepavg::platform {

// Makes the C library hand every large block (a megabyte or more: the pieces of an inflated
// in-file, the chunks of the parallel reading) back to the system once it is freed. glibc
// otherwise raises its threshold for such blocks to the size of each one freed, and from then
// on carves them from the arenas of the threads that ask, where they stay resident when freed:
// a run whose pieces vary in size (gzip members cut at guessed starts) then peaked at 105 MiB
// with 15 threads instead of 83. Once, at the start of the process; nothing elsewhere.
void return_large_blocks_to_the_system();

}  // namespace stepavg::platform
