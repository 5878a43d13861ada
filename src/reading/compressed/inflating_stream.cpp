#include "reading/compressed/inflating_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "platform/file_io.hpp"
#include "platform/pipes.hpp"
#include "platform/process_signals.hpp"

namespace stepavg {

namespace {

// The size of the reads of the compressed input and of the writes into the pipe: large
// enough that the calls cost little beside the inflating, small enough to stay in the cache.
constexpr std::size_t buffer_size = std::size_t{256} * 1024;

// Writes all of `bytes`; false when the pipe's reader has gone (or another error ended the write).
bool write_all(int fd, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t put = platform::write_some(fd, bytes.data(), bytes.size());
        if (put <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

// The thread's work: inflates all of the compressed input, writing the bytes into the pipe
// while its reader is there. The write end is closed when it returns, which the reader sees
// as the end of its input.
void inflate_into_pipe(inflater& engine, compressed_format format, int compressed, std::span<const char> read_first,
                       file_descriptor write_end, inflating_outcome& outcome) {
    platform::keep_broken_pipe_from_ending_the_process_on_this_thread();
    std::vector<char> input(std::max(buffer_size, read_first.size()));
    std::vector<char> output(buffer_size);
    if (!read_first.empty()) std::memcpy(input.data(), read_first.data(), read_first.size());
    std::span<const char> pending(input.data(), read_first.size());
    bool input_ended = false;
    bool reader_there = true;
    std::uint64_t consumed = 0;
    const auto fail = [&](std::string_view reason) {
        outcome.error = std::string(format_name(format)).append(": ").append(reason);
        outcome.offset = consumed;
    };
    for (;;) {
        if (pending.empty() && !input_ended) {
            const std::ptrdiff_t got = platform::read_some(compressed, input.data(), input.size());
            if (got < 0) {
                outcome.read_error_number = errno != 0 ? errno : EIO;
                return;
            }
            input_ended = got == 0;
            pending = std::span<const char>(input.data(), static_cast<std::size_t>(got));
        }
        const inflate_step step = engine.inflate(pending, output, input_ended);
        pending = pending.subspan(step.consumed);
        consumed += step.consumed;
        if (reader_there && step.produced > 0)
            reader_there = write_all(write_end.get(), std::span<const char>(output.data(), step.produced));
        if (!step.error.empty()) return fail(step.error);
        if (step.consumed > 0 || step.produced > 0) continue;
        if (input_ended) {
            if (!pending.empty() || !engine.at_member_end()) fail("the stream is cut off");
            return;
        }
        // The inflater wants more than the few bytes pending (the start of a next member):
        // they go to the front, and the next read behind them.
        const std::size_t kept = pending.size();
        std::memmove(input.data(), pending.data(), kept);
        const std::ptrdiff_t got = platform::read_some(compressed, input.data() + kept, input.size() - kept);
        if (got < 0) {
            outcome.read_error_number = errno != 0 ? errno : EIO;
            return;
        }
        input_ended = got == 0;
        pending = std::span<const char>(input.data(), kept + static_cast<std::size_t>(got));
    }
}

}  // namespace

inflating_stream::~inflating_stream() { finish(); }

file_descriptor inflating_stream::start(std::unique_ptr<inflater> engine, compressed_format format,
                                        file_descriptor compressed, std::span<const char> read_first) {
    const platform::pipe_ends ends = platform::open_pipe();
    file_descriptor read_end(ends.read_end);
    file_descriptor write_end(ends.write_end);
    if (!read_end.is_open() || !write_end.is_open()) return {};
    try {
        std::vector<char> first(read_first.begin(), read_first.end());
        thread_ = std::thread([this, engine = std::move(engine), format, compressed = std::move(compressed),
                               first = std::move(first), write_end = std::move(write_end)]() mutable {
            try {
                inflate_into_pipe(*engine, format, compressed.get(), first, std::move(write_end), outcome_);
            } catch (const std::bad_alloc&) {
                outcome_.error = std::string(format_name(format)).append(": ").append(inflate_errors::no_memory);
            }
        });
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return {};
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return {};
    }
    return read_end;
}

const inflating_outcome& inflating_stream::finish() {
    if (thread_.joinable()) thread_.join();
    return outcome_;
}

}  // namespace stepavg
