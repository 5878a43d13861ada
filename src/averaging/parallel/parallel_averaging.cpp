#include "averaging/parallel/parallel_averaging.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "averaging/block_records.hpp"
#include "averaging/one_thread_averaging.hpp"
#include "averaging/parallel/checks_merge.hpp"
#include "averaging/parallel/chunk_pipeline.hpp"
#include "averaging/parallel/chunk_reading.hpp"

namespace stepavg {

namespace {

// The writing step: the chunks' blocks joined, in file order, to the block in progress, whose
// sums are in `columns`, and their records written.
class chunk_writer {
public:
    chunk_writer(text_output& result, const averaging_layout& layout, column_accumulators& columns,
                 const averaging_listeners& listeners)
        : result_(result), layout_(layout), shape_(layout), records_(layout), columns_(columns), listeners_(listeners) {
    }

    // Writes `c`; true when the block that its head rows joined was written with them.
    bool write(const chunk& c) {
        const block_rule& rule = layout_.blocks;
        bool head_block_written = false;
        // The rows that finish the block in progress join it here, in their order. By the
        // calendar they may begin a period of their own: the block in progress is then complete.
        if (c.head_rows > 0) {
            if (rule.rows_joining(block_, c.head_rows, [&](std::size_t k) { return c.date_of(k); }) == 0) close();
            columns_.add_rows(c.numbers_of(0, c.head_rows), shape_.columns, shape_.stride);
            rule.join(block_, c.head_rows, c.date_of(c.head_rows - 1));
            if (rule.complete(block_)) {
                close();
                head_block_written = true;
            }
        }
        // Rows behind the head begin another block.
        if ((c.blocks > 0 || c.tail_rows > 0) && !block_.empty()) {
            close();
            head_block_written = c.head_rows > 0;
        }
        result_.write_converted(c.records);
        if (c.blocks > 0) {
            columns_.close_blocks_summed_elsewhere(c.block_sums, c.block_counts);
            columns_.close_all_counts_summed_elsewhere(c.block_all_counts);
            columns_.close_extremes_summed_elsewhere(c.block_mins, c.block_maxs);
            columns_.close_parts_summed_elsewhere(c.block_parts);
            for (std::size_t k = 0; k < c.blocks; ++k) block_written();
        }
        if (c.tail_rows > 0) {
            columns_.take_block(c.tail_sums, c.tail_counts);
            columns_.take_extremes(c.tail_mins, c.tail_maxs);
            if (!columns_.take_parts(c.tail_parts)) throw std::bad_alloc();
            block_ = {static_cast<row_count>(c.tail_rows), c.tail_last_date};
        }
        return head_block_written;
    }

    // The end of an input that came whole: the block in progress, when the rule writes it, and
    // the closing record.
    void finish() {
        if (layout_.blocks.written_at_end(block_)) close();
        records_.write_closing(result_, columns_);
    }

    const block_position& block() const { return block_; }

private:
    void close() {
        if (!records_.close(result_, block_, columns_)) {
            columns_.note_block_beyond_bound(block_.last_date);
            block_ = {};
            return;
        }
        block_ = {};
        block_written();
    }
    void block_written() {
        if (listeners_.block_written) listeners_.block_written();
    }

    text_output& result_;
    const averaging_layout& layout_;
    row_shape shape_;
    block_records records_;
    column_accumulators& columns_;
    const averaging_listeners& listeners_;
    block_position block_;
};

}  // namespace

averaging_result average_intervals_in_parallel(const parallel_input& input, text_output& result,
                                               const averaging_layout& layout, column_accumulators& columns,
                                               const averaging_listeners& listeners, const averaging_plan& plan) {
    chunk_writer writer(result, layout, columns, listeners);
    chunk_ending ending = chunk_ending::at_the_files_end;
    std::uint64_t resume_at = input.data_start;
    std::optional<checks_merge> checks;
    if (listeners.noticed != nullptr) checks.emplace(*listeners.noticed, layout, input.first_line);
    chunk_pipeline pipeline(input, layout, plan, checks.has_value());
    const auto end = pipeline.run([&](const chunk& c) {
        const bool head_block_written = writer.write(c);
        ending = c.ending;
        resume_at = c.resume_at;
        if (checks) checks->chunk_written(c, head_block_written);
        return !columns.block_beyond_bound();
    });
    if (end == chunk_pipeline::run_end::out_of_memory)
        return averaging_result::ended(averaging_outcome::out_of_memory_for_reading);
    if (columns.block_beyond_bound()) return averaging_result::ended(averaging_outcome::block_values_beyond_bound);
    // Without a thread of its own, all of it is read on this one.
    if (end == chunk_pipeline::run_end::not_started) ending = chunk_ending::inside_a_row;
    // A stream's read that failed ends it as it ends the reads of one thread: after its bytes.
    const int stream_error = pipeline.stream_read_error_number();
    // The reads of one thread go on with the rest, their checks from where those of the chunks
    // stand; the bytes that they get of a stream whose read failed end there, not at its end.
    averaging_listeners rest_listeners = listeners;
    rest_listeners.input_whole = [&] { return stream_error == 0 && listeners.input_came_whole(); };
    const auto take_over = [&](text_input& rest) {
        if (!checks) return average_on_one_thread(rest, result, layout, columns, rest_listeners, writer.block());
        rest.count_lines_from(checks->takeover_line());
        return average_on_one_thread(rest, result, layout, columns, rest_listeners, writer.block(), checks->state());
    };
    if (ending == chunk_ending::inside_a_row) {
        if (!input.source.is_stream()) {
            text_input rest(input.source.fd, text_input::byte_range{resume_at});
            const averaging_outcome outcome = take_over(rest);
            return averaging_result::ended(outcome, rest.read_error() ? rest.read_error_number() : 0);
        }
        const std::vector<char> read_already = pipeline.stream_read_from(resume_at);
        text_input rest(pipeline.stream_goes_on() ? block_reader::taking_over(input.source, read_already, resume_at)
                                                  : block_reader::in_memory(read_already, resume_at));
        const averaging_outcome outcome = take_over(rest);
        return averaging_result::ended(outcome, rest.read_error() ? rest.read_error_number() : stream_error);
    }
    // The records of the end stand for the whole input, as on one thread.
    if (stream_error == 0 && listeners.input_came_whole()) {
        if (checks) checks->input_ended(writer.block());
        writer.finish();
        if (columns.block_beyond_bound()) return averaging_result::ended(averaging_outcome::block_values_beyond_bound);
    }
    if (checks) {
        note_rows_left(checks->state(), *listeners.noticed, layout.blocks.rows_per_block(), writer.block().rows,
                       [&] { return checks->end_line(); });
    }
    return averaging_result::ended(averaging_outcome::completed, stream_error);
}

}  // namespace stepavg
