#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace stepavg {

// Bytes of a stream lent where they stand in its memory, in place of a copy: `bytes`, and the
// `room_before` bytes just before them, which the borrower may write (to join the start of a
// line that came before to them). They are the borrower's alone, and go back to the stream when
// the last copy of `keep` goes. Nothing lent (`keep` empty): the stream is read instead.
struct lent_bytes {
    std::span<char> bytes;
    std::size_t room_before = 0;
    std::shared_ptr<void> keep;

    bool lent() const { return keep != nullptr; }
};

// Bytes that this process makes for the run to read as it reads a pipe: the inflating of a
// compressed in-file. A read waits for bytes and gives what it has; nothing only at the end.
// Handing the bytes over in memory spares them the two copies and the system calls of a pipe.
class byte_stream {
public:
    virtual ~byte_stream() = default;

    // At most `count` bytes into `into`: how many; 0 at the end of the stream.
    virtual std::size_t read_some(char* into, std::size_t count) = 0;

    // The next bytes lent, where the stream can lend them; nothing otherwise (then, or at its
    // end, read_some() goes on). Every loan goes back before the stream does.
    virtual lent_bytes lend_some() { return {}; }
};

// The most threads that the rows of a stream made here are read on, whatever --threads asks:
// the inflating of a compressed in-file holds the pace (eight threads read an uncompressed
// table at several times the speed that any format here is inflated at on all processors),
// and the memory that more would take goes to the members inflated ahead.
inline constexpr unsigned most_threads_reading_a_made_stream = 8;

// Where the bytes of a stream come from: its descriptor (a pipe, standard input), or a
// byte_stream of this process.
struct stream_source {
    int fd = -1;
    byte_stream* made = nullptr;

    // A descriptor's stream; implicit, as a descriptor is the common source.
    stream_source(int descriptor) : fd(descriptor) {}  // NOLINT(google-explicit-constructor)
    explicit stream_source(byte_stream& bytes) : made(&bytes) {}

    // As platform::read_some: the count read, 0 at the end, -1 (errno set) for a read that failed.
    std::ptrdiff_t read_some(char* into, std::size_t count) const;
    // The next bytes lent by a byte_stream of this process; nothing from a descriptor.
    lent_bytes lend_some() const { return made != nullptr ? made->lend_some() : lent_bytes{}; }
    // True when something can be read: a descriptor, or bytes made here.
    bool is_open() const { return fd >= 0 || made != nullptr; }
};

}  // namespace stepavg
