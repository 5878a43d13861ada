#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace stepavg {

// Text written to a file descriptor through one buffer: every line end becomes CR LF, every
// other byte is written unchanged. A failed write is remembered, never ignored in silence:
// the caller asks failed() before it reports success.
class text_output {
public:
    // With flush_each_text, every text goes out as soon as it is written (a console, where
    // each progress dot must show at once).
    text_output(int fd, std::size_t capacity, bool flush_each_text = false);
    // Text kept in memory: each flush appends what is pending to `collected`.
    text_output(std::string& collected, std::size_t capacity);
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;
    // Text kept in memory may find no memory for the last of it: where that happens on the way
    // out of an error (the lack of memory that ends a chunk or a run), what was pending goes
    // with the error's result; every other path flushes before the end.
    ~text_output() {
        try {
            write_pending();
        } catch (const std::bad_alloc&) {
        }
    }

    void write_text(std::string_view text);
    // Text whose line ends are CR LF already, such as that of another text_output in memory.
    void write_converted(std::string_view text) {
        append_raw(text.data(), text.data() + text.size());
        if (flush_each_text_) write_pending();
    }

    // Room for `count` bytes that the caller fills itself, line ends already as CR LF, and
    // then hands back with commit(end of what it wrote).
    char* reserve(std::size_t count) {
        if (buffer_.size() - used_ < count) make_room(count);
        return buffer_.data() + used_;
    }
    void commit(const char* end) {
        used_ = static_cast<std::size_t>(end - buffer_.data());
        if (flush_each_text_) write_pending();
    }

    // Writes out what is pending; false when this or an earlier write failed.
    [[nodiscard]] bool flush() {
        write_pending();
        return !failed_;
    }
    // Writes out what is pending where a failure can wait: it stays in failed() for the flush
    // that ends the output.
    void write_pending();
    bool failed() const { return failed_; }
    // The system's error number of the write that failed.
    int error_number() const { return error_number_; }
    // Drops what is pending, for a run whose result must stay empty.
    void discard_pending() { used_ = 0; }

private:
    void make_room(std::size_t count);
    void append_raw(const char* begin, const char* end);

    int fd_;
    std::string* collected_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool flush_each_text_;
    bool failed_ = false;
    int error_number_ = 0;
};

}  // namespace stepavg
