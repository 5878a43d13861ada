#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stepavg {

// What a run passed over in silence, noticed when the user asks for it (--strict) and in the
// runs that ask for anything beyond the model's own averaging, where they are warnings. The
// averaging goes on exactly as without it: a finding changes nothing but the report.
enum class finding_kind : std::uint8_t {
    stopped_at_text,           // the averaging ended at a text that is not a number, input left
    rows_not_used,             // rows after the last complete block
    no_complete_block,         // not one block complete: the closing record shows zeros
    interval_count_below_2,    // nothing averaged at all
    column_count_cut,          // the detected count covers only the first read of a longer row
    column_count_stopped,      // a field that is not a number ended the detected count
    byte_order_mark,           // read as text, it makes a first data row a header row
    closing_record_averaged,   // a row dated 0 0 0 0, an earlier result's closing record
    short_row,                 // a record took values from the next line
    long_row,                  // a row held more than its values; the rest was dropped
    time_step_changed,         // a row missing, doubled or out of order
    extra_arguments,           // more than five arguments: the fifth is not used
    interval_count_too_large,  // beyond the largest count the program takes: nothing averaged
    interval_count_not_whole,  // its fraction dropped: blocks of fewer rows than written
    in_file_like_option,       // an in-file name that may be a mistyped option
    out_file_like_option,      // the same of the out-file
    header_rows_differ,        // a given header-row count that the input does not show
    last_row_cut_off,          // the input ended in the middle of its last row
    infinite_value,            // a value beyond the range of a double: its means are infinite
    minus_infinite_value,      // the same below the range: read as missing
    period_short,              // a calendar block with fewer rows than its period holds
    period_goes_back,          // a date of an earlier period than the row before: a new block
    one_row_periods,           // day blocks of a table whose step is a month or longer
    first_step_differs,        // the first two rows a step apart that is not the table's
    sum_overflowed,            // finite values whose sum is beyond the range of a double
    bgzf_end_block_missing,    // a BGZF in-file without its end-of-file block: cut at a block?
};
inline constexpr std::size_t finding_kind_count = 26;

// The first occurrence of a kind, with what the report says of it, and how often it occurred.
struct finding {
    std::int64_t count = 0;
    std::int64_t line = 0;  // 1 for the first line of the input; 0 where no line belongs
    std::string text;       // a piece of the input, or an argument
    std::string other_text;
    std::int64_t number = 0;
    std::int64_t other_number = 0;
    double amount = 0.0;  // a quantity that need not be whole
};

// Collects the findings of a run: one entry per kind, the details of its first occurrence.
class findings {
public:
    // Counts one occurrence; `describe(finding&)` fills in the details, the first time only.
    template <typename Describe>
    void note(finding_kind kind, Describe describe, std::int64_t times = 1) {
        finding& entry = entries_[static_cast<std::size_t>(kind)];
        if (entry.count == 0) describe(entry);
        entry.count += times;
    }

    const finding& of(finding_kind kind) const { return entries_[static_cast<std::size_t>(kind)]; }
    bool noted(finding_kind kind) const { return of(kind).count > 0; }
    bool any() const {
        for (const finding& entry : entries_)
            if (entry.count > 0) return true;
        return false;
    }

    // The data columns (from 0) in which an infinite value was read: a sum of their values that
    // is infinite owes it to them, not to an overflow.
    void infinite_value_in(std::size_t column) {
        if (column >= infinite_columns_.size()) infinite_columns_.resize(column + 1, false);
        infinite_columns_[column] = true;
    }
    bool infinite_value_in_column(std::size_t column) const {
        return column < infinite_columns_.size() && infinite_columns_[column];
    }
    // Those of `other` too.
    void take_infinite_columns(const findings& other) {
        for (std::size_t column = 0; column < other.infinite_columns_.size(); ++column)
            if (other.infinite_columns_[column]) infinite_value_in(column);
    }

private:
    std::array<finding, finding_kind_count> entries_{};
    std::vector<bool> infinite_columns_;
};

}  // namespace stepavg
