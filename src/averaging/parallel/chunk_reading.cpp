#include "averaging/parallel/chunk_reading.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "averaging/block_records.hpp"
#include "averaging/next_rows.hpp"
#include "reading/line_end_count.hpp"
#include "reading/row_reads.hpp"

namespace stepavg {

namespace {

// One read of short records takes about this many fields, as on one thread.
constexpr std::size_t fields_per_read = 1024;
// The bytes that a chunk's reading reaches beyond its share, to the end of the line there: as a
// rule a chunk comes in with one read of the file.
constexpr std::size_t chunk_read_slack = std::size_t{4} << 10;
// As a rule a line ends within a few hundred bytes: the line ends that bound a chunk's share
// are looked for in reads of this size.
constexpr std::size_t line_window_size = 512;
// The records of a chunk go through a small buffer into its text as it fills.
constexpr std::size_t record_buffer_size = std::size_t{4} << 10;

// The first line start at or behind `offset`: the byte behind the first line feed from
// offset - 1 on, read through `window`. No offset when the file ends first.
std::uint64_t line_start_from(block_reader& window, std::uint64_t offset) {
    window.read_range({offset - 1});
    const char* searched = window.begin();
    for (;;) {
        const auto held = static_cast<std::size_t>(window.limit() - searched);
        if (const void* line_feed = held > 0 ? std::memchr(searched, '\n', held) : nullptr)
            return window.offset_of(static_cast<const char*>(line_feed)) + 1;
        searched = window.limit();
        if (!window.refill(searched)) return no_offset;
    }
}

// Room for the rows of a chunk's share: every field takes a character and a separator at least.
std::size_t row_room_of(std::uint64_t chunk_bytes, const row_shape& shape) {
    return static_cast<std::size_t>(chunk_bytes / (2 * shape.stride)) + 2;
}

// The rows of one read of short records.
std::size_t read_room_of(const row_shape& shape) { return std::max<std::size_t>(1, fields_per_read / shape.stride); }

// The fields that a chunk keeps at most while the guess of the rows before it is late.
constexpr std::size_t fields_before_waiting = 8 * fields_per_read;

// Adds the rows of a chunk to its blocks in the order in which they were read, from the rows of
// the block in progress before the chunk on.
class chunk_summer {
public:
    chunk_summer(chunk& c, const averaging_layout& layout, chunk_reader& reader, row_count rows_before)
        : c_(c), layout_(layout), shape_(reader.shape), sums_(reader.sums), records_(reader.records),
          text_(c.records, record_buffer_size),
          in_head_(layout.blocks.begins_inside_a_block(rows_before)), head_block_{
                                                                          layout.blocks.by_rows() ? rows_before : 0,
                                                                          {}} {
        c.rows_before = rows_before;
        c.head_rows = 0;
        c.blocks = 0;
        c.block_sums.clear();
        c.block_counts.assign(shape_.columns, 0);
        c.block_all_counts.assign(shape_.columns, 0);
        if (sums_.keeps_extremes()) {
            c.block_mins.assign(shape_.columns, column_accumulators::no_min);
            c.block_maxs.assign(shape_.columns, column_accumulators::no_max);
        }
        c.tail_rows = 0;
        if (sums_.keeps_parts() && !c.block_parts.start(sums_.kept(), shape_.columns)) throw std::bad_alloc();
        c.calendar_found = {};
        if (reader.checking && !layout.blocks.by_rows())
            calendar_.emplace(layout.blocks, layout.table_step, c.calendar_found);
        // A chunk given up half-way may have left a block behind.
        sums_.drop_block();
    }
    chunk_summer(const chunk_summer&) = delete;
    chunk_summer& operator=(const chunk_summer&) = delete;

    // True once the rows that finish the block in progress before the chunk are all read.
    bool head_complete() const { return !in_head_; }
    // True when a block of the chunk could not be written here (its values for a median or a
    // percentile went beyond their bound): the chunk is left to the reads of one thread, which
    // end the run there.
    bool gave_up() const { return gave_up_; }

    // The rows [first, first + count) of `rows`, just read: those of the head are left there for
    // the chunk's batch to keep, the others are added and may be dropped.
    void take(const record_batch& rows, std::size_t first, std::size_t count) {
        const block_rule& rule = layout_.blocks;
        const auto date_of = [&](std::size_t row) { return date_from_fields(rows.integers_of(row)); };
        std::size_t row = first;
        const std::size_t end = first + count;
        while (in_head_ && row < end) {
            const std::size_t head =
                rule.rows_joining(head_block_, end - row, [&](std::size_t k) { return date_of(row + k); });
            if (head == 0) {
                in_head_ = false;
                c_.after_head_date = date_of(row);
                break;
            }
            row += head;
            rows_taken_ += static_cast<std::int64_t>(head);
            c_.head_rows += head;
            rule.join(head_block_, head, date_of(row - 1));
            if (rule.complete(head_block_)) in_head_ = false;
        }
        while (row < end) {
            const std::size_t taken =
                rule.rows_joining(block_, end - row, [&](std::size_t k) { return date_of(row + k); });
            if (taken == 0) {
                if (calendar_) calendar_->period_begins(block_.last_date, date_of(row), [&] { return rows_taken_; });
                close_block();
                continue;
            }
            sums_.add_rows(rows.numbers_from(row, taken), shape_.columns, shape_.stride);
            row += taken;
            rows_taken_ += static_cast<std::int64_t>(taken);
            rule.join(block_, taken, date_of(row - 1));
            if (rule.complete(block_)) close_block();
        }
    }

    // The rows behind the last block begin the next one.
    void finish() {
        if (!block_.empty()) {
            c_.tail_rows = static_cast<std::size_t>(block_.rows);
            c_.tail_last_date = block_.last_date;
            c_.tail_sums.resize(shape_.columns);
            c_.tail_counts.resize(shape_.columns);
            if (sums_.keeps_extremes()) {
                c_.tail_mins.resize(shape_.columns);
                c_.tail_maxs.resize(shape_.columns);
                sums_.hand_over_extremes(c_.tail_mins.data(), c_.tail_maxs.data());
            }
            if (sums_.block_parts().values_beyond_bound()) gave_up_ = true;
            if (!sums_.hand_over_parts(c_.tail_parts)) throw std::bad_alloc();
            sums_.hand_over_block(c_.tail_sums.data(), c_.tail_counts.data());
        }
        text_.write_pending();
    }

private:
    void close_block() {
        if (calendar_) calendar_->block_written(block_, rows_taken_ - block_.rows);
        handed_over_blocks blocks{c_.block_sums,        c_.block_counts.data(), c_.block_all_counts.data(),
                                  c_.block_mins.data(), c_.block_maxs.data(),   c_.block_parts};
        if (!records_.hand_over(text_, block_, sums_, blocks)) gave_up_ = true;
        ++c_.blocks;
        block_ = {};
    }

    chunk& c_;
    const averaging_layout& layout_;
    const row_shape& shape_;
    column_accumulators& sums_;
    const block_records& records_;
    text_output text_;
    // The rows that finish the block in progress before the chunk, while they come.
    bool in_head_;
    block_position head_block_;
    block_position block_;
    // The rows taken so far, the head's among them.
    std::int64_t rows_taken_ = 0;
    bool gave_up_ = false;
    // With the findings collected, by the calendar: the checks of the blocks complete here.
    std::optional<calendar_checks> calendar_;
};

// Where the rows of a chunk are read into. Until the rows before the chunk are known (or
// guessed), into the chunk's batch, which keeps them. From then on a summer adds them: the rows
// that finish the block in progress before the chunk still go into the chunk's batch, to be
// kept; every row behind them goes into the thread's own small batch, whose memory stays in this
// processor's cache, and is added at once and dropped.
class chunk_rows {
public:
    chunk_rows(chunk& c, const averaging_layout& layout, chunk_reader& reader, guessed_rows* guess)
        : c_(c), layout_(layout), reader_(reader), kept_(*c.rows), guess_(guess) {
        start_summing_once_guessed();
    }

    record_batch& target() { return summer_ && summer_->head_complete() ? reader_.scratch : kept_; }
    // True when the chunk's batch has no room for another row that it must keep.
    bool full() const { return kept_.full(); }

    // The next `count` rows of target(), just read.
    void keep(std::size_t count) {
        record_batch& rows = target();
        rows.keep(count);
        c_.rows_read += count;
        if (summer_) {
            take(rows, rows.kept() - count, count);
        } else {
            start_summing_once_guessed();
        }
    }

    bool gave_up() const { return summer_ && summer_->gave_up(); }

    // The rows read are all in; a guess that came meanwhile still sums them.
    void finish() {
        if (!summer_) start_summing_once_guessed();
        if (summer_) summer_->finish();
        c_.summed_while_read = summer_.has_value();
    }

private:
    void start_summing_once_guessed() {
        if (guess_ == nullptr) return;
        row_count rows_before = guess_->peek();
        // A guess so late holds up the thread that makes it (as a rule one that the system let
        // wait for a processor): rather than keep all its rows, this one gives way to it.
        if (rows_before == guessed_rows::pending && kept_.kept() * kept_.field_count() >= fields_before_waiting)
            rows_before = guess_->wait();
        if (rows_before < 0) return;
        summer_.emplace(c_, layout_, reader_, rows_before);
        take(kept_, 0, kept_.kept());
    }

    void take(record_batch& rows, std::size_t first, std::size_t count) {
        if (&rows == &reader_.scratch) {
            // Emptied before its rows are added (they stay where they are): an addition that
            // runs out of memory must not leave them kept for the thread's next chunk, whose
            // reads would go on behind them and, after a few such, beyond the batch's room.
            reader_.scratch.clear();
            summer_->take(rows, first, count);
            return;
        }
        summer_->take(rows, first, count);
        kept_.keep_only(c_.head_rows);
    }

    chunk& c_;
    const averaging_layout& layout_;
    chunk_reader& reader_;
    record_batch& kept_;
    guessed_rows* guess_;
    std::optional<chunk_summer> summer_;
};

// The reading of the chunk's rows up to its end or to a row that one thread must read; the
// checks of --strict, when it has them, follow each read.
void read_rows(chunk& c, chunk_reader& reader, chunk_rows& kept) {
    text_input& input = reader.input;
    chunk_checks* const checks = c.checks.get();
    for (;;) {
        const std::uint64_t row_start = input.offset_of_cursor();
        // A share whose lines hold more rows to keep than its bytes allow for regular rows (a
        // line of megabytes, read in pieces) is left to one thread, which reads it in bounded
        // memory.
        if (kept.full()) {
            if (checks) checks->row_begins(input);
            c.ending = chunk_ending::inside_a_row;
            c.resume_at = row_start;
            return;
        }
        record_batch& rows = kept.target();
        const std::span<double> row = rows.fields();
        struct {
            text_input& input;
            std::span<double> row;
            chunk_checks* checks;

            void begins() const {
                if (checks != nullptr) checks->row_begins(input);
            }
            void date_read(const row_date&) const {}
            bool value_read(std::size_t k, double value) const {
                row[date_field_count + k] = value;
                if (checks != nullptr) checks->value_read(input, k, value);
                return true;
            }
        } general_row{input, row, checks};
        const next_rows step = read_next_rows(input, &rows, reader.shape.columns, checks != nullptr, general_row);
        if (const std::size_t read = step.whole; read > 0) {
            if (checks) checks->batch_read(input, rows, rows.kept(), read);
            kept.keep(read);
            continue;
        }
        if (step.outcome == row_outcome::ended_before_row && !input.read_error()) {
            c.ending = input.met_end_of_file_byte() ? chunk_ending::at_end_of_file_byte
                       : c.end == no_offset         ? chunk_ending::at_the_files_end
                                                    : chunk_ending::at_its_end;
            return;
        }
        if (step.outcome != row_outcome::read || input.read_error()) {
            c.ending = chunk_ending::inside_a_row;
            c.resume_at = row_start;
            return;
        }
        if (checks) checks->row_read(input, step.date, step.date_line, step.end_line);
        store_date_fields(step.date, row);
        kept.keep(1);
    }
}

}  // namespace

void chunk::reset() {
    forget_reading();
    share_start = share_end = 0;
    first = end = no_offset;
    from_stream = false;
    bytes.clear();
    line_ends = 0;
}

void chunk::forget_reading() {
    if (rows) rows->clear();
    rows_read = 0;
    summed_while_read = false;
    ending = chunk_ending::at_its_end;
    if (checks) checks->reset();
    head_rows = 0;
    records.clear();
    blocks = 0;
    block_sums.clear();
    block_counts.clear();
    block_all_counts.clear();
    tail_rows = 0;
}

chunk_reader::chunk_reader(int file, const averaging_layout& layout, std::size_t bytes, bool checks)
    : fd(file), shape(layout), chunk_bytes(bytes), checking(checks),
      kept(kept_for(layout.rules, layout.column_count(), layout.sums_exactly())), records(layout),
      input(file >= 0 ? block_reader::of_range(file, block_reader::byte_range{0, 0}, bytes + chunk_read_slack)
                      : block_reader::in_memory(std::span<const char>{}, 0, bytes + chunk_read_slack)),
      line_window(file >= 0 ? block_reader::of_range(file, block_reader::byte_range{0, 0}, line_window_size)
                            : block_reader::in_memory(std::span<const char>{}, 0, line_window_size)),
      scratch(date_field_count, shape.columns, read_room_of(shape)) {
    // A reader without its accumulators would add its rows where nothing was had: it is not
    // made at all, and its task ends for the lack of memory.
    if (!sums.start(shape.columns, layout.rules.need_extremes(), kept)) throw std::bad_alloc();
    if (checking) input.count_lines();
}

void open_chunk(chunk& c, bool first_chunk, chunk_reader& reader) {
    c.first = first_chunk ? c.share_start : line_start_from(reader.line_window, c.share_start);
    c.end = line_start_from(reader.line_window, c.share_end);
    c.line_ends = 0;
    if (c.first == no_offset) return;
    reader.input.read_range({c.first, c.end});
    const std::string_view bytes = reader.input.bytes_ahead();
    c.line_ends = count_line_ends(bytes.data(), bytes.data() + bytes.size());
}

void open_stream_chunk(chunk& c, chunk_reader& reader) {
    reader.input.read_bytes(c.bytes, c.first);
    c.line_ends = count_line_ends(c.bytes.data(), c.bytes.data() + c.bytes.size());
}

void reopen_chunk(const chunk& c, chunk_reader& reader) {
    if (c.from_stream) reader.input.read_bytes(c.bytes, c.first);
    else if (c.first != no_offset) reader.input.read_range({c.first, c.end});
}

void read_chunk(chunk& c, const averaging_layout& layout, chunk_reader& reader, guessed_rows* guess) {
    c.forget_reading();
    if (c.first == no_offset) {
        c.ending = chunk_ending::beyond_the_files_end;
        return;
    }
    if (!c.rows) {
        c.rows =
            std::make_unique<record_batch>(date_field_count, reader.shape.columns,
                                           row_room_of(reader.chunk_bytes, reader.shape), read_room_of(reader.shape));
    }
    if (reader.checking && !c.checks) c.checks = std::make_unique<chunk_checks>(layout.data_column_count);
    chunk_rows rows(c, layout, reader, guess);
    read_rows(c, reader, rows);
    if (c.checks) c.checks->reading_ended(reader.input);
    rows.finish();
    // After a failed read the rows before it are in doubt too: all of the chunk is left to the
    // reads of one thread, which meet the failure where it lies.
    if (reader.input.read_error() || rows.gave_up()) c.leave_to_one_thread();
}

void sum_chunk(chunk& c, const averaging_layout& layout, chunk_reader& reader, row_count rows_before) {
    chunk_summer summer(c, layout, reader, rows_before);
    if (c.rows_read > 0) summer.take(*c.rows, 0, c.rows_read);
    summer.finish();
    if (summer.gave_up()) c.leave_to_one_thread();
}

void chunk::leave_to_one_thread() {
    const std::uint64_t from = first;
    forget_reading();
    ending = chunk_ending::inside_a_row;
    resume_at = from;
}

}  // namespace stepavg
