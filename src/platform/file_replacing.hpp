#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stepavg::platform {

// A regular out-file is replaced, never written over: the result goes into a new file in the
// out-file's own folder, which is moved over the out-file in one step once it is complete. A
// reader of the out-file, or a run that is killed, finds the earlier result or the new one,
// never a mix of the two. Names are UTF-8, as everywhere.

// The name of the file that `name` leads to through symbolic links (`name` itself when it is
// none, or where the system cannot say): the link stays, the file it leads to is replaced.
std::string final_name_of(const std::string& name);

// A file that the run creates beside the out-file, and the names that the way back from it needs.
struct replacement_names {
    // The new file of the result, hidden, named after the out-file so that a user sees what it
    // is, ending so that it never reads as a name of the same kind: ".daily.txt.stepavg-1234".
    std::string new_file;
    // Beside it, the name of the empty file that an early end moves over the out-file.
    std::string empty_file;
};

// Creates the new file of the result beside `out_file` (a final name), for writing, never
// through a link and never over a file that is there, with `permissions` (the earlier
// out-file's, where there is one) or the default of a new file; its descriptor, or -1 with the
// reason in errno (EACCES or EPERM where the folder takes no new file).
[[nodiscard]] int create_file_beside(const std::string& out_file, const std::optional<std::uint32_t>& permissions,
                                     replacement_names& names);

// Writes the file's bytes through to its storage, so that the move that follows cannot reach
// the disk before them; false when the system reports an error.
[[nodiscard]] bool flush_to_storage(int fd);

// Moves the file `from` over `to` in one step (writing the move through to the folder); false
// with the reason in errno.
[[nodiscard]] bool move_over(const std::string& from, const std::string& to);

// A result being written, as an early end must leave it: empty, as every early end leaves the
// out-file. Written into a new file, an empty file is moved over the out-file with `permissions`
// (or, where none can be made, the new file cut to empty) and the new file goes; written in
// place (`new_file` nullptr: the out-file's folder took no new file), the out-file is cut to
// empty. On POSIX systems nothing is asked for and only calls that a signal handler may make are
// made, so that it serves an interrupt too (a console's handler on Windows runs on a thread of
// its own).
struct result_in_progress {
    // The descriptor that the result is written through; -1 once it is closed.
    int fd = -1;
    const char* new_file = nullptr;
    const char* empty_file = nullptr;
    const char* out_file = nullptr;
    std::uint32_t permissions = 0666;
};
void leave_result_empty(const result_in_progress& result);

}  // namespace stepavg::platform
