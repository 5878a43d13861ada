#pragma once

#include <cstdint>
#include <optional>

#include "averaging/averaging_layout.hpp"
#include "averaging/block_rule.hpp"
#include "averaging/calendar_checks.hpp"
#include "averaging/parallel/chunk_reading.hpp"
#include "averaging/row_check_rules.hpp"
#include "common/findings.hpp"

namespace stepavg {

// The --strict checks of the chunks, merged in file order as the chunks are written, into the
// findings of the run: the same findings, lines and counts as the checks of one thread that
// follow the rows one by one. Each chunk's lines are counted on from the line ends of the
// chunks before it. At each seam the merge checks the first time steps of the chunk against
// the rows before, puts its rows dated 0 0 0 0 into the blocks that the writing step closes,
// and follows the rows read, the blocks written and the first line of the block in progress;
// state() is then what the checks of one thread need to go on from there. By the calendar it
// checks the blocks that the seam ends, and takes those that each chunk checked inside it.
class checks_merge {
public:
    // The data rows, averaged by `layout`, start on line `first_line` of the input.
    checks_merge(findings& noticed, const averaging_layout& layout, std::int64_t first_line);

    // Chunk `c` was written: its head rows joined the block in progress (and closed it when
    // `head_closed_block`), its complete blocks were written, its tail began the next block.
    void chunk_written(const chunk& c, bool head_closed_block);

    // The input ended behind the chunks written, the block in progress at `last` (written at
    // the end by the calendar).
    void input_ended(const block_position& last);

    const row_checks_state& state() const { return state_; }
    // The line of the row at which the last chunk written hands its rows to the reads of one
    // thread (the first data line before any chunk).
    std::int64_t takeover_line() const { return takeover_line_; }
    // The line where the reading of the last chunk written ended.
    std::int64_t end_line() const { return end_line_; }

private:
    std::int64_t line_in_input(std::int64_t line_in_chunk) const { return chunk_first_line_ + line_in_chunk - 1; }
    void merge_time_steps(const chunk_checks& checks);
    void merge_closing_dates(const chunk& c, const chunk_checks& checks, bool head_closed_block);
    void merge_calendar(const chunk& c, const chunk_checks& checks);

    findings& noticed_;
    const block_rule& blocks_;
    // By the calendar: the checks of the blocks across the seams, and the block in progress as
    // the writing step holds it.
    std::optional<calendar_checks> calendar_;
    block_position block_;
    row_checks_state state_;
    // The line of the input on which the next chunk starts.
    std::int64_t chunk_first_line_;
    std::int64_t takeover_line_;
    std::int64_t end_line_;
};

}  // namespace stepavg
