#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reading/block_reader.hpp"
#include "reading/kernels/token_index.hpp"

namespace stepavg {

// The line numbers of places in the input, for a report of what the reads passed over. Lines
// count from 1, from where counting restarted (the start of the input, or of its rewind), and
// only once counting is on: every line end that passes is counted then, which costs a pass over
// the bytes. The count is kept at a mark, a file offset, that moves to each place asked about.
class line_counter {
public:
    void start_counting() { counting_ = true; }
    bool counting() const { return counting_; }
    // Line `line` (1 unless told) is the one that `offset` lies on.
    void restart(std::uint64_t offset, std::int64_t line = 1) {
        mark_ = offset;
        line_ends_before_mark_ = line - 1;
    }
    // The line of `p`, a place in the bytes that `blocks` holds.
    std::int64_t line_at(const block_reader& blocks, const char* p);
    // Before the block reader may drop the bytes before `cursor`: their line ends are counted.
    void count_before_drop(const block_reader& blocks, const char* cursor) {
        if (counting_ && mark_ < blocks.offset_of(cursor)) line_at(blocks, cursor);
    }

    // The place of the records that the last batch read took from the index: from token
    // `first_token` on, `fields` tokens each, of which the first `integers` are its integers.
    // Where lines are counted, also the line of its first record, and whether each stood on a
    // line of its own.
    void batch_read(const block_reader& blocks, const token_index& tokens, std::size_t first_token, std::size_t fields,
                    std::size_t integers, std::size_t records) {
        batch_first_token_ = first_token;
        batch_fields_ = fields;
        batch_integers_ = integers;
        if (counting_) count_batch_lines(blocks, tokens, records);
    }
    // The line on which the date of record `record` of that batch ends, as the line of a row
    // is told, and whether its numbers reach onto a later line; valid while the index holds the
    // batch's tokens.
    std::int64_t line_of_batch_record(const block_reader& blocks, const token_index& tokens, std::size_t record) {
        if (batch_on_own_lines_) return batch_first_line_ + static_cast<std::int64_t>(record);
        return line_at(blocks, batch_record_date_end(tokens, record));
    }
    bool batch_record_numbers_on_later_line(const token_index& tokens, std::size_t record) const {
        const char* const start = batch_record_date_end(tokens, record);
        return std::memchr(start, '\n', static_cast<std::size_t>(batch_record_end(tokens, record) - start)) != nullptr;
    }
    // True when each record of that batch stood on a line of its own, the next right behind:
    // then none took values from another line.
    bool batch_records_on_their_own_lines() const { return batch_on_own_lines_; }

private:
    void count_batch_lines(const block_reader& blocks, const token_index& tokens, std::size_t records);
    const char* batch_record_start(const token_index& tokens, std::size_t record) const {
        return tokens.start_of(batch_first_token_ + record * batch_fields_);
    }
    // Where the last integer of the record, as a rule the hour of its date, begins.
    const char* batch_record_date_end(const token_index& tokens, std::size_t record) const {
        return tokens.start_of(batch_first_token_ + record * batch_fields_ + batch_integers_ - 1);
    }
    const char* batch_record_end(const token_index& tokens, std::size_t record) const {
        return tokens.end_of(batch_first_token_ + (record + 1) * batch_fields_ - 1);
    }

    bool counting_ = false;
    // The line ends before the file offset mark_ are counted.
    std::uint64_t mark_ = 0;
    std::int64_t line_ends_before_mark_ = 0;
    std::size_t batch_first_token_ = 0;
    std::size_t batch_fields_ = 0;
    std::size_t batch_integers_ = 0;
    std::int64_t batch_first_line_ = 0;
    bool batch_on_own_lines_ = false;
};

}  // namespace stepavg
