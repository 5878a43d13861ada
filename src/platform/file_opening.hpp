#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stepavg::platform {

// Opening files by name, and what an open file is. Names are UTF-8 on every system (on
// Windows they are opened through the wide-character calls), and every file is opened in
// binary mode and is not inherited by child processes. A failed open returns -1 and leaves
// its reason in errno.

[[nodiscard]] int open_for_reading(const std::string& name);
// Only a file that is there, and never cut: the caller decides what becomes of it.
[[nodiscard]] int open_existing_for_writing(const std::string& name);
// A second descriptor of the file that `fd` is open on (a standard stream among them), in the
// same mode: closing one leaves the other open.
[[nodiscard]] int open_copy_of(int fd);

// What makes a file itself, whatever name or link it was opened by.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

enum class file_kind : std::uint8_t { regular, directory, other };

struct file_status {
    file_kind kind = file_kind::other;
    // A regular file (or a block device) that stands at its first byte: it can be rewound by a
    // seek. A pipe, a FIFO or a console cannot be.
    bool seekable_from_start = false;
    // Its size in bytes when it is a regular file; 0 otherwise.
    std::uint64_t size = 0;
    // Nothing where the system cannot tell (a pipe or a console on Windows).
    std::optional<file_identity> identity;
    // Its permission bits (read, write and run for its owner, its group and others), which a
    // file that replaces it takes over; nothing on Windows, where a folder's rights are its files'.
    std::optional<std::uint32_t> permissions;
};

// Nothing when the system cannot say.
[[nodiscard]] std::optional<file_status> status_of(int fd);
// The identity of the file that `name` leads to; nothing where there is none or the system
// cannot say.
[[nodiscard]] std::optional<file_identity> identity_of_name(const std::string& name);

}  // namespace stepavg::platform
