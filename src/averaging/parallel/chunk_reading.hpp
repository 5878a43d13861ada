#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "averaging/averaging_layout.hpp"
#include "averaging/block_records.hpp"
#include "averaging/calendar_checks.hpp"
#include "averaging/column_accumulator.hpp"
#include "averaging/parallel/chunk_checks.hpp"
#include "averaging/parallel/guessed_rows.hpp"
#include "common/findings.hpp"
#include "common/row_date.hpp"
#include "common/table_constants.hpp"
#include "reading/record_batch.hpp"
#include "reading/stream_chunks.hpp"
#include "reading/text_input.hpp"

namespace stepavg {

inline constexpr std::uint64_t no_offset = UINT64_MAX;

// How the reading of a chunk ended.
enum class chunk_ending {
    at_its_end,            // after the line end of its last row: the next chunk starts a row
    at_the_files_end,      // it was the last chunk
    beyond_the_files_end,  // it starts behind the last line: nothing to read
    at_end_of_file_byte,   // a byte 0x1A ends the input there
    inside_a_row,          // a row runs on past its end, stops at a text, or a read failed
};

inline bool ends_the_reading(chunk_ending ending) { return ending != chunk_ending::at_its_end; }

// The date and the values of the rows of one table, as a record batch holds them.
struct row_shape {
    std::size_t columns;
    std::size_t stride;  // the date and the values of a row

    explicit row_shape(const averaging_layout& layout)
        : columns(layout.column_count()), stride(date_field_count + columns) {}
};

// One share of the file, read on one thread from the first line that starts in it to the first
// line that starts in the next share, as one thread would read those rows from there.
//
// Its blocks are summed on the thread that reads it, given `rows_before`, the rows of the block
// in progress before it: the first rows finish that block (the head, kept as read, for the
// writing thread to add in their order), every block complete inside the chunk is summed and
// its record written, and the rows behind the last of them begin the next block (the tail,
// summed). Those rows before may be known when the chunk is read (summed while read), or
// guessed from the line ends of the chunks before (checked when they are known: a wrong guess
// reads the chunk again), or known only later (then all its rows are kept, and summed once
// they are known).
//
// The pipeline places a chunk (its share, or its bytes of a stream); the reading and the
// summing fill the rest; reset() makes it a chunk not placed yet, its storage kept.
class chunk {
public:
    // Where its bytes are. The chunk's share of a file; it reads from the first line that
    // starts in it.
    std::uint64_t share_start = 0;
    std::uint64_t share_end = 0;
    std::uint64_t first = no_offset;
    std::uint64_t end = no_offset;
    // A chunk of a stream: its bytes, from `first` to `end` (no_offset: the stream's end).
    bool from_stream = false;
    stream_bytes bytes;
    // Its line ends: as a rule its rows, one per line.
    std::int64_t line_ends = 0;

    // What its reading gave. The rows kept as read, each its date and its values as doubles,
    // one after the other.
    std::unique_ptr<record_batch> rows;
    std::size_t rows_read = 0;
    chunk_ending ending = chunk_ending::at_its_end;
    // With inside_a_row: the start of the row at which the reads of one thread take over.
    std::uint64_t resume_at = 0;

    // What its summing gave: whether its blocks were summed as it was read, and for how many
    // rows before it.
    bool summed_while_read = false;
    row_count rows_before = 0;
    std::size_t head_rows = 0;
    std::string records;
    std::size_t blocks = 0;
    // The sums of each block, one after the other, and the counts of them all (and, where the
    // extremes are kept, the least and greatest values of them all).
    std::vector<double> block_sums;
    std::vector<std::int64_t> block_counts;
    std::vector<std::int64_t> block_all_counts;
    std::vector<double> block_mins;
    std::vector<double> block_maxs;
    std::size_t tail_rows = 0;
    row_date tail_last_date;
    std::vector<double> tail_sums;
    std::vector<std::int64_t> tail_counts;
    std::vector<double> tail_mins;
    std::vector<double> tail_maxs;
    // Where the run keeps quantities beyond the sums (statistic_parts): those of its blocks
    // that showed a value, merged in file order, and those of its tail.
    statistic_parts block_parts;
    statistic_parts tail_parts;
    // With the findings collected: the checks of its rows, made as they are read; by the
    // calendar, what its summing found of the blocks complete in it, each finding's line the
    // row (from 0) that the merge tells the line of; and the date of the first row behind its
    // head, where one begins another block.
    std::unique_ptr<chunk_checks> checks;
    findings calendar_found;
    row_date after_head_date;

    std::span<const double> numbers_of(std::size_t first_row, std::size_t count) const {
        return rows->numbers_from(first_row, count);
    }
    row_date date_of(std::size_t row) const { return date_from_fields(rows->integers_of(row)); }

    // A chunk not placed yet, its storage kept with the room that it had grown to.
    void reset();
    // Back to a placed chunk not read yet, for another reading of its bytes.
    void forget_reading();
    // Nothing of the chunk is taken: the reads of one thread take over from its first row.
    void leave_to_one_thread();
};

// What a thread keeps from chunk to chunk: buffers made once, and the memory they touched. For
// the chunks of a stream, no descriptor (-1): they are read from their bytes.
struct alignas(64) chunk_reader {
    // `checking`: with the checks of --strict, for which the input counts lines.
    chunk_reader(int fd, const averaging_layout& layout, std::size_t chunk_bytes, bool checking = false);
    int fd;
    row_shape shape;
    std::size_t chunk_bytes;
    bool checking;
    kept_quantities kept;
    block_records records;
    text_input input;
    // The reads that find the line ends that bound a chunk's share of a file.
    block_reader line_window;
    column_accumulators sums;
    // The rows of one read that are added at once.
    record_batch scratch;
};

// Finds the lines of the chunk's share and brings its bytes in, counting their line ends;
// `first_chunk`: the share starts with a row.
void open_chunk(chunk& c, bool first_chunk, chunk_reader& reader);

// The same for a chunk of a stream, whose bytes it holds.
void open_stream_chunk(chunk& c, chunk_reader& reader);

// Brings the bytes of a chunk opened before in again, for another reading of them.
void reopen_chunk(const chunk& c, chunk_reader& reader);

// Reads the rows of an opened chunk. Once `guess` tells the rows before it, its blocks are summed
// as they are read (summed_while_read); without, every row is kept for sum_chunk(). A reader
// that is checking checks the rows as they are read.
void read_chunk(chunk& c, const averaging_layout& layout, chunk_reader& reader, guessed_rows* guess);

// Sums the blocks of a chunk whose rows were all kept, once the rows before it are known.
void sum_chunk(chunk& c, const averaging_layout& layout, chunk_reader& reader, row_count rows_before);

}  // namespace stepavg
