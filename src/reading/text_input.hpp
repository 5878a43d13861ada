#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/table_constants.hpp"
#include "reading/block_reader.hpp"
#include "reading/character_classes.hpp"
#include "reading/kernels/reading_kernels.hpp"
#include "reading/line_counter.hpp"
#include "reading/record_batch.hpp"
#include "reading/short_number_forms.hpp"
#include "reading/token_cursor.hpp"

namespace stepavg {

enum class read_status : std::uint8_t {
    stored,  // a number was read
    failed,  // a character that cannot begin a number stopped the read
    ended,   // the input ended before a number was stored
};

// The input table read as text, numbers, integers and lines, on the bytes of a block reader
// (see block_reader.hpp for the sources, the byte 0x1A and the rewinds):
// - CR LF is one line end, read as LF; a CR not followed by LF is an ordinary character;
// - a line read delivers at most max_line_read characters, its line end included;
// - the end-of-input indicator turns true only once a read has met the end of the input.
// The numbers are read fast from an index of the tokens ahead where they take their short
// forms, and piece by piece otherwise.
class text_input {
public:
    static constexpr std::size_t default_block_size = block_reader::default_block_size;
    using byte_range = block_reader::byte_range;

    explicit text_input(block_reader blocks, read_strategy strategy = read_strategy::fastest);
    text_input(int fd, bool seekable, std::size_t block_size = default_block_size,
               read_strategy strategy = read_strategy::fastest)
        : text_input(block_reader::from_start(input_source::opened(fd, seekable, 0), {}, block_size), strategy) {}
    // A byte range of a regular file, read at its offsets, so that several inputs may read one
    // file at once; no rewind.
    text_input(int fd, byte_range range, std::size_t block_size = default_block_size,
               read_strategy strategy = read_strategy::fastest)
        : text_input(block_reader::of_range(fd, range, block_size), strategy) {}
    // Reads another range of the same file from its start, in the buffers already made.
    void read_range(byte_range range);
    // Reads other bytes in memory, from their start, in the buffers of an input made for bytes
    // in memory: those of a stream from `offset` on.
    void read_bytes(std::span<const char> bytes, std::uint64_t offset);
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;

    // "%lf": skips white space across line ends, then reads one number. A value that was not
    // stored is left unchanged.
    [[nodiscard]] read_status read_number(double& value) {
        if (const char* token_end = fast_ ? next_whole_token() : nullptr) {
            const char* p = cursor_.tokens().next_start();
            const auto length = static_cast<std::size_t>(token_end - p);
            if (length <= short_token_limit ? read_short_decimal_token(p, length, value)
                                            : read_short_decimal(p, cursor_.limit(), value) && p == token_end)
                return take_token();
        }
        return read_any_number(value);
    }
    // "%d": skips white space, then reads one integer. A value that was not stored is left unchanged.
    [[nodiscard]] read_status read_integer(std::int32_t& value) {
        if (const char* token_end = fast_ ? next_whole_token() : nullptr) {
            const char* p = cursor_.tokens().next_start();
            const auto length = static_cast<std::size_t>(token_end - p);
            if (length <= short_token_limit && read_short_integer_token(p, length, value)) return take_token();
        }
        return read_any_integer(value);
    }

    // Reads records of numbers in their short forms, each all or nothing from one line: its
    // integers, then its numbers, then the rest of its line dropped. The same as those reads
    // and the discard read one by one, only faster. Reads as many records as the batch has
    // room for while the lines follow each other and their tokens are in the index; returns
    // how many. 0, with nothing consumed, when the next record needs the general reads (or the
    // token behind it is not in the index yet): the caller then makes them.
    std::size_t read_short_records(record_batch& batch);

    // Delivers the next line into `line` (replacing its content): the characters up to and
    // including the line end, at most max_line_read of them. False when nothing was delivered.
    [[nodiscard]] bool read_line(std::string& line) {
        line.clear();
        return read_line_into(&line);
    }
    // The same read, for a rest of line that nobody uses; as a rule just its line end.
    bool discard_line() {
        // As a rule only white space with a line end in it stands before the next token: then
        // the line end is found in the index's stretch without a character-by-character read.
        if (fast_ && next_whole_token() != nullptr) {
            const dropped_line dropped = cursor_.drop_rest_of_line(cursor_.position(), cursor_.tokens().next);
            if (dropped != dropped_line::not_in_index) {
                dropped_text_ = dropped == dropped_line::text;
                return true;
            }
        }
        dropped_text_ = false;
        return read_line_into(nullptr);
    }

    // The bytes ahead of the cursor that the next block read brings in (those already in the
    // buffer when there are any), for a look at them before they are read.
    std::string_view bytes_ahead() {
        if (cursor_.position() == cursor_.limit()) refill();
        return {cursor_.position(), static_cast<std::size_t>(cursor_.limit() - cursor_.position())};
    }

    // The bytes ahead of the cursor, as bytes_ahead(), first read in until they hold
    // `line_ends` line ends or `most` bytes, or the source has no more (they may then hold
    // more). Nothing is consumed: the reads go on from the cursor.
    std::string_view bytes_ahead_holding(std::int64_t line_ends, std::size_t most);

    bool end_of_input() const { return end_indicator_; }
    // True once the source has nothing more to bring: its end, a byte 0x1A or a read error.
    bool source_ended() const { return cursor_.blocks().ended(); }
    // True once a byte 0x1A ended the input.
    bool met_end_of_file_byte() const { return cursor_.blocks().met_end_of_file_byte(); }
    // Where the cursor stands in the file: the bytes before it, from the file's start.
    std::uint64_t offset_of_cursor() const { return cursor_.offset(); }
    // True once a read of the file failed for another reason than its end; then the system's
    // error number.
    bool read_error() const { return cursor_.blocks().read_error(); }
    int read_error_number() const { return cursor_.blocks().read_error_number(); }
    // True once an input that cannot seek ended early: more was read before its rewind than is
    // kept for it (block_reader::most_kept_for_rewind).
    bool kept_too_much() const { return cursor_.blocks().kept_too_much(); }

    // Back to the first byte; clears the end-of-input indicator. False when that is impossible.
    [[nodiscard]] bool rewind();

    // Where the reads stand, for a report of what they passed over: see line_counter. The
    // lines are counted from the start of the input or the last rewind on, once count_lines()
    // is on.
    void count_lines() { lines_.start_counting(); }
    // Counts lines from the cursor on, as the line `line` of a larger input: for the reads that
    // go on with the rest of an input of which others read the start.
    void count_lines_from(std::int64_t line) {
        lines_.start_counting();
        lines_.restart(cursor_.offset(), line);
    }
    std::int64_t line_of_cursor() { return lines_.line_at(cursor_.blocks(), cursor_.position()); }
    // The line on which the date of record `record` of the last batch that read_short_records()
    // filled ends, as the line of a row is told, and whether its numbers reach onto a later
    // line; valid until the next read.
    std::int64_t line_of_batch_record(std::size_t record) {
        return lines_.line_of_batch_record(cursor_.blocks(), cursor_.tokens(), record);
    }
    bool batch_record_numbers_on_later_line(std::size_t record) const {
        return lines_.batch_record_numbers_on_later_line(cursor_.tokens(), record);
    }
    // True when each record of that batch stood on a line of its own, the next right behind:
    // then none took values from another line.
    bool batch_records_on_their_own_lines() const { return lines_.batch_records_on_their_own_lines(); }
    // True when the last discard read dropped something else than white space.
    bool discard_dropped_text() const { return dropped_text_; }
    // The line of the last byte before the cursor that is not white space, where the bytes held
    // reach back to it (else the line of the first byte held): where a read that met the end of
    // the input left the text before it.
    std::int64_t line_of_last_text();
    // The text that stopped the last read (up to white space, at most `longest` bytes).
    std::string text_at_cursor(std::size_t longest);
    // Reads the rest of the input; returns how many lines it held from the cursor's line on.
    std::int64_t lines_left_unread();

private:
    // The end of the next token when the index has it (or gets it now) and the cursor stands
    // before its start, otherwise nothing.
    const char* next_whole_token() {
        if (!cursor_.tokens().has_next()) index_tokens();
        return cursor_.next_whole_token();
    }
    [[nodiscard]] read_status take_token() {
        cursor_.take_token();
        // A number that ends where the input ends has met the end, as the general read does.
        end_indicator_ = end_indicator_ || cursor_.blocks().ends_at(cursor_.position());
        return read_status::stored;
    }
    // After the cursor moved to the bytes of a new source from `offset` on: nothing met or
    // dropped yet, the lines counted from there.
    void start_again_at(std::uint64_t offset);
    std::size_t batch_read(std::size_t first_token, std::size_t fields, const record_batch& batch, std::size_t records);
    void index_tokens();
    bool refill();
    void note_blank_run_before(const char* cursor);
    void skip_white_space_in_block() {
        const char* p = cursor_.position();
        while (is_white_space(*p)) ++p;
        cursor_.advance_to(p);
    }
    [[nodiscard]] read_status read_any_number(double& value);
    [[nodiscard]] read_status read_any_integer(std::int32_t& value);
    template <typename Scanner, typename Value>
    [[nodiscard]] read_status read_token(Value& value);
    bool skip_white_space();
    [[nodiscard]] bool read_line_into(std::string* line);

    token_cursor cursor_;
    line_counter lines_;
    // The kernels of the fast reads; nothing for the general reads alone.
    const reading_kernels* kernels_;
    bool fast_;
    bool end_indicator_ = false;
    bool dropped_text_ = false;
    // With lines counted: the line ends of the white space run just before the buffer's first
    // byte, which refills dropped.
    std::int64_t dropped_blank_line_ends_ = 0;
    // The offset of the first byte held that the input has not dropped: a refill keeps the
    // bytes from the cursor on, and the buffer's bytes before them are not the file's.
    std::uint64_t held_from_ = 0;
};

}  // namespace stepavg
