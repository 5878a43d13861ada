#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace stepavg {

// How the averaging may use threads: the one policy for files and streams alike. A table is
// read on as many threads as its data bytes pay for, one per `bytes_per_thread`, up to
// `threads`; a file's size is known at the start, a stream's threads grow with the bytes
// that come through. The other fields are the sizes that tests make tiny, so that every seam
// between chunks is met on a small table.
struct averaging_plan {
    // The most threads that the user allows (--threads); 0: those of default_threads_for() the
    // processors this process may use.
    unsigned threads = 0;
    // The data rows of a file are read in chunks of about this many bytes, each on one thread;
    // those of a stream, which are held in memory until they are read, in chunks of at most
    // most_stream_chunk_bytes. Half as many chunks as of 256 KiB to hand from thread to thread,
    // with the same bytes in flight, were faster on many threads; larger chunks gained nothing
    // (bench/README.md).
    std::size_t chunk_bytes = std::size_t{512} << 10;
    // Whether the rows before a chunk are guessed from the line ends before it, so that its
    // blocks are summed while it is read; tests turn it off to have every chunk's rows kept.
    bool guess_rows_before = true;
    // Each thread needs this many bytes of the table to pay for its start: a table of a few
    // megabytes is read on one thread, one of 20 MB on two. 0: every thread from the start.
    std::uint64_t bytes_per_thread = std::uint64_t{8} << 20;

    // More threads than this were not found to read a table any faster.
    static constexpr unsigned most_useful_threads = 16;
    // Up to this many processors, every one of them reads the table.
    static constexpr unsigned processors_all_reading = 8;

    // The threads that read the table on `processors` when the user does not tell: all of
    // them, but beyond eight one is left to the thread that writes the result, which a table
    // read on all of them keeps busy about half the time. Leaving it one is faster beyond eight
    // processors, as fast on eight and slower on fewer (bench/README.md).
    static constexpr unsigned default_threads_for(unsigned processors) {
        const unsigned reading = processors > processors_all_reading ? processors - 1 : std::max(processors, 1U);
        return std::min(reading, most_useful_threads);
    }
    // The most threads that the rows of a stream made here are read on, whatever --threads asks,
    // and that inflate its members at once: the inflating of a compressed in-file holds the
    // pace (eight threads read an uncompressed table at several times the speed that any format
    // here is inflated at on all processors), and the memory that more would take goes to the members inflated ahead. Members are
    // handed over in file order, so those inflated beside the reading threads beyond what the
    // processors run at once only delay the one at the front: more of them were slower on BGZF
    // and no faster on zstd of many frames, whose frames in flight the room bounds
    // (bench/README.md).
    static constexpr unsigned most_threads_reading_a_made_stream = 8;
    // A stream starts on this many threads (and one that cuts it), and gets the threads that its
    // bytes pay for as they come through, as a file of its size would: its size is not known.
    // The bytes that it is known to come to at least (a compressed file inflates to more than
    // its size) pay for threads from its first chunk on: grown only with the bytes that came
    // through, the threads held the rows of a compressed file back over its first megabytes, and
    // the run was slower (bench/README.md).
    static constexpr unsigned first_stream_threads = 1;

    static constexpr std::size_t most_stream_chunk_bytes = std::size_t{256} << 10;

    // The size of the chunks of a stream.
    std::size_t stream_chunk_bytes() const { return std::min(chunk_bytes, most_stream_chunk_bytes); }

    // The threads that `bytes` of data rows pay for, at least one.
    unsigned threads_paid_by(std::uint64_t bytes) const {
        const std::uint64_t paid = bytes_per_thread == 0 ? threads : bytes / bytes_per_thread;
        return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(paid, threads)));
    }
};

}  // namespace stepavg
