#pragma once

#include <cstddef>
#include <cstdint>

namespace stepavg::platform {

// The calls on an open file descriptor, the same on every system: every file is read and
// written in binary mode, byte for byte (the program applies its own text rules), with
// 64-bit offsets, and a call that a signal interrupted is made again.

// Reads at most `count` bytes into `buffer`: how many, 0 at the end of the file, -1 on an error.
[[nodiscard]] std::ptrdiff_t read_some(int fd, char* buffer, std::size_t count);
// The same read from `offset` on, so that several threads may read one descriptor at once.
// Where the file's position is left is not the same on every system: a descriptor read at
// offsets is read at offsets only.
[[nodiscard]] std::ptrdiff_t read_some_at(int fd, char* buffer, std::size_t count, std::uint64_t offset);
// Writes at most `count` bytes from `buffer`: how many, -1 on an error.
[[nodiscard]] std::ptrdiff_t write_some(int fd, const char* buffer, std::size_t count);
// Moves to the first byte; false when the file cannot seek.
[[nodiscard]] bool seek_to_start(int fd);
// Cuts the file to zero length; false when it cannot be cut (a pipe, a device).
[[nodiscard]] bool cut_to_empty(int fd);
// Asks for a large buffer where `fd` is a pipe, so that its writer and its reader take turns
// less often; nothing where the system has no such setting or refuses it.
void widen_pipe(int fd);
// Closes the descriptor; false when the close reports an error (a delayed write failure among them).
[[nodiscard]] bool close_file(int fd);

}  // namespace stepavg::platform
