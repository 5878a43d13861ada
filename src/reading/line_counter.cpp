#include "reading/line_counter.hpp"

#include "reading/line_end_count.hpp"

namespace stepavg {

// Moves the mark to `p`, forward or back, counting the line ends between.
std::int64_t line_counter::line_at(const block_reader& blocks, const char* p) {
    const char* const mark = blocks.at_offset(mark_);
    if (p >= mark) line_ends_before_mark_ += count_line_ends(mark, p);
    else line_ends_before_mark_ -= count_line_ends(p, mark);
    mark_ = blocks.offset_of(p);
    return line_ends_before_mark_ + 1;
}

// As a rule one line each, so that the line of every record follows from the first one's.
void line_counter::count_batch_lines(const block_reader& blocks, const token_index& tokens, std::size_t records) {
    batch_first_line_ = line_at(blocks, batch_record_start(tokens, 0));
    batch_on_own_lines_ = line_at(blocks, batch_record_end(tokens, records - 1)) - batch_first_line_ ==
                          static_cast<std::int64_t>(records - 1);
}

}  // namespace stepavg
