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

}  // namespace stepavg
