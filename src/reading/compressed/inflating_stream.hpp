#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "common/file_descriptor.hpp"
#include "reading/compressed/inflater.hpp"

namespace stepavg {

// How the inflating of an in-file ended.
struct inflating_outcome {
    // Empty, or why the compressed input could not be inflated to its end (the format's name
    // first: "gzip: incorrect data check"), at `offset`, the offset in the compressed input of
    // the first byte that was not inflated.
    std::string error;
    std::uint64_t offset = 0;
    // The system's error number of a read of the compressed input that failed; 0 for none.
    int read_error_number = 0;

    bool failed() const { return !error.empty() || read_error_number != 0; }
};

// A compressed in-file inflated on a thread of its own into a pipe, whose read end the run
// reads as it reads any pipe. Its bytes are those that the format's tool writes when it
// decompresses the file, members or frames one after another. Once the reader has closed its
// end, the thread inflates the rest without writing it, so that a damaged stream is found
// whatever the reader read of it; memory stays bounded whatever the ratio.
class inflating_stream {
public:
    inflating_stream() = default;
    inflating_stream(const inflating_stream&) = delete;
    inflating_stream& operator=(const inflating_stream&) = delete;
    // Waits for the thread, as finish() does: the read end must be closed first.
    ~inflating_stream();

    // Starts inflating `compressed`, read from where it stands after `read_first`, the bytes
    // already read from its start, with `engine`. The read end of the pipe; a closed
    // descriptor (and errno set) when no pipe or no thread could be had.
    file_descriptor start(std::unique_ptr<inflater> engine, compressed_format format, file_descriptor compressed,
                          std::span<const char> read_first);

    // Waits for the thread to end and tells how the inflating ended; at once when none was
    // started. The reader must have closed its end or read to its end, or this waits for ever.
    const inflating_outcome& finish();

private:
    std::thread thread_;
    inflating_outcome outcome_;
};

}  // namespace stepavg
