#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/byte_stream.hpp"

namespace stepavg {

// Where the bytes of the in-file come from, as every stage from the opening to the threads
// takes it: a file that can be read at its offsets (and its size), a stream of a descriptor
// read once (a pipe, a FIFO, a terminal, standard input), or a stream that this process makes
// (a compressed in-file inflated). Made by the factories below; it owns nothing.
struct input_source {
    int fd = -1;
    byte_stream* made = nullptr;
    // A seekable file is rewound by a seek and read at offsets; a stream only once.
    bool seekable = false;
    // The size in bytes of a seekable file; 0 for a stream.
    std::uint64_t size = 0;
    // The bytes that a stream is known to come to at least, from its start (a compressed
    // regular file inflates to more than its size): its threads start as those pay for.
    std::uint64_t stream_size_at_least = 0;

    // A file of `size` bytes that `fd` reads from its start and at any offset.
    static input_source seekable_file(int fd, std::uint64_t size) { return {.fd = fd, .seekable = true, .size = size}; }
    // The stream that `fd` reads once, from where it stands.
    static input_source stream_of(int fd) { return {.fd = fd}; }
    // A descriptor as it was opened: a seekable file of `size` bytes, or else a stream.
    static input_source opened(int fd, bool seekable, std::uint64_t size) {
        return seekable ? seekable_file(fd, size) : stream_of(fd);
    }
    // The bytes that `bytes` makes in this process, known to come to at least `size_at_least`.
    static input_source made_here(byte_stream& bytes, std::uint64_t size_at_least = 0) {
        return {.made = &bytes, .stream_size_at_least = size_at_least};
    }

    bool is_stream() const { return !seekable; }
    // True when something can be read: a descriptor, or bytes made here.
    bool is_open() const { return fd >= 0 || made != nullptr; }
    // As platform::read_some: the count read, 0 at the end, -1 (errno set) for a read that failed.
    [[nodiscard]] std::ptrdiff_t read_some(char* into, std::size_t count) const;
    // The next bytes lent by a byte_stream of this process; nothing from a descriptor.
    [[nodiscard]] lent_bytes lend_some() const { return made != nullptr ? made->lend_some() : lent_bytes{}; }
};

}  // namespace stepavg
