#include "reading/text_input.hpp"

#include "reading/line_end_count.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/table_constants.hpp"
#include "reading/decimal_scanner.hpp"
#include "reading/integer_scanner.hpp"

namespace stepavg {

text_input::text_input(block_reader blocks, read_strategy strategy)
    : cursor_(std::move(blocks)), kernels_(kernels_of(strategy)), fast_(kernels_ != nullptr),
      held_from_(cursor_.offset()) {
    lines_.restart(cursor_.offset());
}

void text_input::read_range(byte_range range) {
    cursor_.read_range(range);
    start_again_at(range.first);
}

void text_input::read_bytes(std::span<const char> bytes, std::uint64_t offset) {
    cursor_.read_bytes(bytes, offset);
    start_again_at(offset);
}

void text_input::start_again_at(std::uint64_t offset) {
    end_indicator_ = false;
    dropped_blank_line_ends_ = 0;
    held_from_ = offset;
    dropped_text_ = false;
    lines_.restart(offset);
}

// Every move of the buffer passes here, so that the line ends of the bytes it drops are
// counted before they go.
std::string_view text_input::bytes_ahead_holding(std::int64_t line_ends, std::size_t most) {
    std::string_view ahead = bytes_ahead();
    std::size_t counted = 0;
    std::int64_t found = 0;
    for (;;) {
        found += count_line_ends(ahead.data() + counted, ahead.data() + ahead.size());
        counted = ahead.size();
        if (found >= line_ends || ahead.size() >= most || source_ended() || !refill()) return bytes_ahead();
        ahead = bytes_ahead();
    }
}

bool text_input::refill() {
    if (lines_.counting()) note_blank_run_before(cursor_.position());
    lines_.count_before_drop(cursor_.blocks(), cursor_.position());
    held_from_ = cursor_.offset();
    return cursor_.refill();
}

// The line ends of the white space that stands just before `cursor`, where the bytes before it
// are about to go: a run that reaches back to the buffer's first byte goes on from the bytes
// dropped before.
void text_input::note_blank_run_before(const char* cursor) {
    const char* const first = cursor_.blocks().at_offset(held_from_);
    const char* p = cursor;
    while (p != first && is_white_space(p[-1])) --p;
    const std::int64_t line_ends = count_line_ends(p, cursor);
    dropped_blank_line_ends_ = p == first ? dropped_blank_line_ends_ + line_ends : line_ends;
}

bool text_input::rewind() {
    end_indicator_ = false;
    dropped_blank_line_ends_ = 0;
    held_from_ = 0;
    const bool rewound = cursor_.rewind();
    lines_.restart(0);
    return rewound;
}

// Indexes the tokens ahead of the cursor, unless the last index already looked at these bytes
// and found no whole token: then the general reads go on until they pass its end.
void text_input::index_tokens() {
    if (!cursor_.index_is_spent()) return;
    if (static_cast<std::size_t>(cursor_.limit() - cursor_.position()) < token_index::span / 2 &&
        !cursor_.blocks().ended())
        refill();
    cursor_.index_ahead(kernels_->find_token_bounds);
}

std::size_t text_input::read_short_records(record_batch& batch) {
    if (!fast_) return 0;
    if (!cursor_.tokens().has_next()) index_tokens();
    const std::size_t fields = batch.field_count();
    // The record that the end of the stretch cut off is indexed again from its start, with the
    // stretch behind it, instead of taking the general reads: once, since the new stretch
    // starts with it, and only while the input goes on beyond the stretch.
    {
        const token_index& tokens = cursor_.tokens();
        const bool input_beyond_stretch = tokens.covered_end != cursor_.limit() || !cursor_.blocks().ended();
        if (tokens.count - tokens.next <= fields && tokens.next > 0 && input_beyond_stretch) {
            cursor_.clear_index();
            index_tokens();
        }
    }
    const token_index& tokens = cursor_.tokens();
    const std::size_t indexed = tokens.count - tokens.next;
    // Each record needs its tokens and, behind the last, the token that the rest of its line
    // ends before.
    std::size_t records = fields == 0 || indexed == 0 ? 0 : std::min(batch.room(), (indexed - 1) / fields);
    if (records == 0 || cursor_.position() > tokens.next_start()) return 0;
    const std::size_t first_token = tokens.next;
    const char* const origin = tokens.origin;
    const std::uint32_t* const bounds = tokens.bounds.data() + 2 * first_token;
    const auto end_of_record = [&](std::size_t record) { return origin + bounds[2 * (record + 1) * fields - 1]; };
    // A record after the first starts on the next line only when the one before ends with its
    // last token and the line end right behind it.
    for (std::size_t record = 1; record < records; ++record) {
        if (token_cursor::past_line_end_at(end_of_record(record - 1)) == nullptr) {
            records = record;
            break;
        }
    }
    const std::size_t read = kernels_->read_short_records(origin, bounds, batch, records);
    if (read == 0) return 0;
    const dropped_line dropped = cursor_.drop_rest_of_line(end_of_record(read - 1), first_token + read * fields);
    if (dropped != dropped_line::not_in_index) {
        dropped_text_ = dropped == dropped_line::text;
        return batch_read(first_token, fields, batch, read);
    }
    // The rest of the last line needs the general reads: that record is left to them. The
    // record before it ends with the line end right behind its last token.
    if (read == 1) return 0;
    cursor_.drop_rest_of_line(end_of_record(read - 2), first_token + (read - 1) * fields);
    dropped_text_ = false;
    return batch_read(first_token, fields, batch, read - 1);
}

std::size_t text_input::batch_read(std::size_t first_token, std::size_t fields, const record_batch& batch,
                                   std::size_t records) {
    lines_.batch_read(cursor_.blocks(), cursor_.tokens(), first_token, fields, batch.integer_count(), records);
    return records;
}

// Passes over white space, across blocks; false when the input ends first.
bool text_input::skip_white_space() {
    for (;;) {
        skip_white_space_in_block();
        if (cursor_.position() != cursor_.limit()) return true;
        if (!refill()) {
            end_indicator_ = true;
            return false;
        }
    }
}

// The general read, for every number that the short forms decline: it takes the number
// piece by piece across blocks, in bounded memory whatever its length, and stores its value
// only when it has digits.
template <typename Scanner, typename Value>
read_status text_input::read_token(Value& value) {
    if (!skip_white_space()) return read_status::ended;
    Scanner scanner;
    for (;;) {
        cursor_.advance_to(scanner.feed(cursor_.position(), cursor_.limit()));
        if (cursor_.position() != cursor_.limit()) break;
        if (!refill()) {
            scanner.input_ended();
            end_indicator_ = true;
            break;
        }
    }
    if (!scanner.has_digits()) return end_indicator_ ? read_status::ended : read_status::failed;
    value = scanner.value();
    return read_status::stored;
}

read_status text_input::read_any_number(double& value) { return read_token<decimal_scanner>(value); }

read_status text_input::read_any_integer(std::int32_t& value) { return read_token<integer_scanner>(value); }

bool text_input::read_line_into(std::string* line) {
    std::size_t taken = 0;
    while (taken < max_line_read) {
        if (cursor_.position() == cursor_.limit() && !refill()) {
            end_indicator_ = true;
            break;
        }
        const char* const start = cursor_.position();
        const char* const limit = cursor_.limit();
        const char* const stop = start + std::min(max_line_read - taken, static_cast<std::size_t>(limit - start));
        // The first LF or CR before `stop`, found by the library's block-wise searches.
        const auto* line_feed =
            static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
        const char* const line_stop = line_feed != nullptr ? line_feed : stop;
        const auto* carriage_return =
            static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(line_stop - start)));
        const char* const p = carriage_return != nullptr ? carriage_return : line_stop;
        if (line != nullptr) line->append(start, p);
        else dropped_text_ = dropped_text_ || std::find_if_not(start, p, is_white_space) != p;
        taken += static_cast<std::size_t>(p - start);
        cursor_.advance_to(p);
        if (p == stop) continue;

        if (*p == '\r') {
            // A CR is a line end only together with the LF behind it, which may lie in the next block.
            if (cursor_.position() + 1 == cursor_.limit()) refill();
            const char* const cr = cursor_.position();
            if (cr + 1 == cursor_.limit() || cr[1] != '\n') {
                if (line != nullptr) line->push_back('\r');
                ++taken;
                cursor_.advance_to(cr + 1);
                continue;
            }
            cursor_.advance_to(cr + 1);
        }
        cursor_.advance_to(cursor_.position() + 1);
        if (line != nullptr) line->push_back('\n');
        return true;
    }
    return taken > 0;
}

std::int64_t text_input::line_of_last_text() {
    const char* const first = cursor_.blocks().at_offset(held_from_);
    const char* p = cursor_.position();
    while (p != first && is_white_space(p[-1])) --p;
    // The text lies before the bytes held, behind blank lines that a refill dropped.
    if (p == first) return lines_.line_at(cursor_.blocks(), p) - dropped_blank_line_ends_;
    return lines_.line_at(cursor_.blocks(), p);
}

std::string text_input::text_at_cursor(std::size_t longest) {
    const auto bytes_ahead = [&] { return static_cast<std::size_t>(cursor_.limit() - cursor_.position()); };
    while (bytes_ahead() < longest &&
           std::find_if(cursor_.position(), cursor_.limit(), is_white_space) == cursor_.limit() && refill()) {
    }
    const char* const start = cursor_.position();
    const char* const end = start + std::min(longest, bytes_ahead());
    return std::string(start, std::find_if(start, end, is_white_space));
}

std::int64_t text_input::lines_left_unread() {
    const std::int64_t first = line_of_cursor();
    char last = '\n';
    for (;;) {
        if (cursor_.limit() != cursor_.position()) last = cursor_.limit()[-1];
        cursor_.advance_to(cursor_.limit());
        if (!refill()) break;
    }
    cursor_.clear_index();
    end_indicator_ = true;
    const std::int64_t end_line = line_of_cursor();
    return end_line - first + (last == '\n' ? 0 : 1);
}

}  // namespace stepavg
