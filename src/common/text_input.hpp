#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stepavg {

enum class read_status : std::uint8_t {
    stored,  // a number was read
    failed,  // a character that cannot begin a number stopped the read
    ended,   // the input ended before a number was stored
};

// The input table read as text, from a file descriptor, in large blocks:
// - CR LF is one line end, read as LF; a CR not followed by LF is an ordinary character;
// - a byte 0x1A ends the input as if the file ended there;
// - a line read delivers at most max_line_read characters, its line end included;
// - the end-of-input indicator turns true only once a read has met the end of the input.
// A regular file is rewound by a seek. Any other input (a pipe, a FIFO) cannot be, so until
// the first rewind every byte read is kept and the rewind serves them again.
class text_input {
public:
    static constexpr std::size_t default_block_size = std::size_t{256} * 1024;

    // block_size is the size of one read from the file; tests make it tiny so that every
    // token and line end straddles the blocks.
    explicit text_input(int fd, bool seekable, std::size_t block_size = default_block_size);

    // "%lf": skips white space across line ends, then reads one number.
    read_status read_number(double& value);
    // "%d": skips white space, then reads one integer. A value that was not stored is left unchanged.
    read_status read_integer(std::int32_t& value);

    // Delivers the next line into `line` (replacing its content): the characters up to and
    // including the line end, at most max_line_read of them. False when nothing was delivered.
    bool read_line(std::string& line);
    // The same read, for a rest of line that nobody uses.
    bool discard_line();

    bool end_of_input() const { return end_indicator_; }
    // True once a read of the file failed for another reason than its end.
    bool read_error() const { return read_error_; }

    // Back to the first byte; clears the end-of-input indicator. False when that is impossible.
    bool rewind();

private:
    template <typename Scanner>
    read_status read_token(Scanner& scanner);
    bool read_line_into(std::string* line);
    bool skip_white_space();
    bool refill();

    int fd_;
    std::size_t block_size_;
    bool seekable_;
    bool keeping_every_byte_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool source_ended_ = false;
    bool end_indicator_ = false;
    bool read_error_ = false;
};

}  // namespace stepavg
