/*
 * Turns what a run noticed into finished lines of text, and words the one-line reasons for a file
 * that failed. A fixed list of kinds drives the report: for each kind with a count above zero, one
 * line is put together from a prefix, the place in the input where that applies, the wording of
 * the kind and, where it helps, how often it happened. The wording step reads the same few fields
 * of a finding differently for each kind, so the code that fills a finding and its case here must
 * agree. Nothing is written out here and no state is kept between calls; the caller gets a string,
 * empty when nothing was noticed.
 */
#include "run_control/findings_report.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "common/table_constants.hpp"
#include "run_control/console_messages.hpp"

namespace stepavg {

namespace {

using std::to_string;

// A piece of the input, or a name, as it may safely reach a terminal on one line: control
// bytes as \xHH. A backslash stays as it is: Windows paths are full of them.
std::string printable(std::string_view text) {
    constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative,
        // fall below 0x20 and be escaped. As unsigned it is 195 and passes unchanged, as do all
        // bytes from 0x80 up.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(c);
            continue;
        }
        shown += "\\x";
        // The high half of the byte comes first, then the low half: 0x1B gives 1 and 11, shown as
        // \x1B. A newline becomes \x0A, so it cannot split a line of the report.
        shown.push_back(hex_digits[byte >> 4]);
        shown.push_back(hex_digits[byte & 0xF]);
    }
    return shown;
}

// "1 row", "2 rows".
std::string counted(std::int64_t count, std::string_view thing) {
    std::string text = to_string(count);
    text += ' ';
    text += thing;
    // Only exactly 1 is singular; 0 takes the plural too, "0 rows". The plural is a bare s, so
    // `thing` must be a noun, or end in one, that forms it that way, as "header row" does.
    if (count != 1) text += 's';
    return text;
}

// The shortest text that reads back as `value`: "24", "4.8".
std::string shortest_text(double value) {
    char text[32];
    // to_chars writes no terminating null, so the string is built from the length up to the end
    // pointer. The result needs no error check: the shortest form of a double takes at most 24
    // characters, which fit in the 32.
    const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, static_cast<std::size_t>(end - text));
}

// The verb for `count` things: "1 line is", "2 lines are".
std::string are(std::int64_t count) { return count == 1 ? "is" : "are"; }

std::string quoted(std::string_view text) {
    std::string shown = printable(text);
    // The quotes go on after the escaping and show where the text begins and ends; an empty text
    // still shows as a pair of quotes.
    shown.insert(shown.begin(), '"');
    shown.push_back('"');
    return shown;
}

// A date field written with a point ("2003.0"): the integer read of the date stops at the point.
// A value read never stops at a point with a digit behind it, which begins a number.
bool stopped_in_a_date_field(std::string_view text) {
    // The size is checked before the characters are looked at. From "2003.0" the rest is ".0",
    // which gives true; a lone "." or ".x" gives false and is reported as plain text that is not a
    // number.
    return text.size() >= 2 && text[0] == '.' && text[1] >= '0' && text[1] <= '9';
}

// What happened, in the words of the report, without the place and the count.
std::string what_happened(finding_kind kind, const finding& entry) {
    // What `number`, `other_number` and the texts hold depends on the kind: `number` is a count of
    // unread lines in one case, a column in another and an upper limit in a third. There is no
    // default case, so a compiler that checks switches over enums can point out a kind without
    // wording.
    switch (kind) {
    case finding_kind::stopped_at_text:
        return "the averaging stopped at " + quoted(entry.text) +
               (stopped_in_a_date_field(entry.text) ? " in a date field, which takes whole numbers only; "
                                                    : ", which is not a number; ") +
               counted(entry.number, "line") + " not read";
    // Here the finding's own count is the number of rows, where most other kinds use it for how
    // often the thing happened.
    case finding_kind::rows_not_used: return counted(entry.count, "row") + " after the last complete block not used";
    case finding_kind::no_complete_block:
        // With 5 rows read and an interval of 24 this gives "no complete block: 5 rows read, fewer
        // than the 24 of one interval", followed by the note on the closing record.
        return "no complete block: " + counted(entry.number, "row") + " read, fewer than the " +
               to_string(entry.other_number) + " of one interval; the closing record shows 0 for every column";
    case finding_kind::interval_count_below_2:
        return "number of intervals " + quoted(entry.text) + " is below 2: nothing was averaged";
    case finding_kind::column_count_cut:
        return "the first data row is longer than " + to_string(max_line_read) + " characters: the " +
               counted(entry.number, "column") + " counted " + (entry.number == 1 ? "covers" : "cover") +
               " only its first " + to_string(max_line_read) + "; give the column count as fifth argument";
    case finding_kind::column_count_stopped:
        return "the column count stopped at field " + to_string(entry.other_number) + " " + quoted(entry.text) +
               ", which is not a number: " + counted(entry.number, "column") +
               " counted; if the rows have more, give the column count as fifth argument";
    case finding_kind::byte_order_mark:
        return "the input begins with a UTF-8 byte-order mark, which is read as text (a first line of data "
               "behind it counts as a header row)";
    case finding_kind::closing_record_averaged:
        return "a row dated 0 0 0 0 (the closing record of an earlier result) was averaged into a block";
    case finding_kind::short_row:
        return "a row has fewer than its " + counted(entry.number, "value") +
               " and took the rest from the next line, whose row was lost";
    case finding_kind::long_row:
        return "a row has more fields than its " + counted(entry.number, "value") +
               "; the rest of its line was ignored";
    case finding_kind::time_step_changed:
        return "the time step changes from " + entry.text + " to " + entry.other_text +
               " (a row missing, doubled or out of order)";
    case finding_kind::extra_arguments:
        return to_string(entry.number) +
               " arguments given: those after the fifth are ignored, and the column count is found from the input";
    // `number` is the largest count allowed, not the one given; the given one is shown from its
    // text, so it need not fit in an integer.
    case finding_kind::interval_count_too_large:
        return "number of intervals " + quoted(entry.text) + " is larger than " + to_string(entry.number) +
               ", the largest that can be given: nothing was averaged";
    // The text is the argument as given and `number` is what was made of it: "24.5" with 24 reads
    // as a dropped fraction and blocks of 24 rows.
    case finding_kind::interval_count_not_whole:
        return "number of intervals " + quoted(entry.text) + " is not a whole number: its fraction was dropped, and " +
               to_string(entry.number) + " rows make a block";
    // Both kinds share one wording and differ only in the file they name. For "-x" the advice is
    // to write "./-x", which no longer begins with a dash.
    case finding_kind::in_file_like_option:
    case finding_kind::out_file_like_option:
        return std::string(kind == finding_kind::in_file_like_option ? "the in-file " : "the out-file ") +
               quoted(entry.text) +
               " begins with \"-\" like an option: it was taken as a file name (options begin with \"--\"; for a "
               "file of this name write " +
               quoted("./" + entry.text) + ")";
    // The two counts must differ, and the larger one picks the wording. With 3 given and 1 shown
    // by the input, "2 lines from its first data row on are copied into the header"; with 1 given
    // and 3 shown, "2 header lines are read as data". Either way the smaller is taken from the
    // larger, so the number printed is positive.
    case finding_kind::header_rows_differ:
        return "the header-row count " + to_string(entry.number) + " was given, but the input shows " +
               counted(entry.other_number, "header row") + ": " +
               (entry.number > entry.other_number
                    ? counted(entry.number - entry.other_number, "line") + " from its first data row on " +
                          are(entry.number - entry.other_number) + " copied into the header, not averaged"
                    : counted(entry.other_number - entry.number, "header line") + " " +
                          are(entry.other_number - entry.number) + " read as data");
    case finding_kind::last_row_cut_off: return "the input ends in the middle of its last row, which was not used";
    case finding_kind::infinite_value:
        return "a value in column " + to_string(entry.number) +
               " is too large for a double: read as infinity, it makes the means of its column 1.#INF";
    case finding_kind::minus_infinite_value:
        return "a value in column " + to_string(entry.number) +
               " is too large for a double: read as minus infinity, it counts as missing";
    // The expected number of rows is a double and goes through shortest_text, so a whole number
    // shows without a fraction: 23 rows against 24.0 reads "has 23 rows, fewer than the 24".
    case finding_kind::period_short:
        return "the block dated " + entry.text + " has " + counted(entry.number, "row") + ", fewer than the " +
               shortest_text(entry.amount) + " that its " + entry.other_text + " holds at the table's time step";
    case finding_kind::period_goes_back:
        return "the date " + entry.text + " goes back to an earlier " + entry.other_text +
               " than the row before it: the rows from it on begin a new block";
    case finding_kind::one_row_periods:
        return "the table's time step is " + entry.text + ": each day block holds one row";
    case finding_kind::first_step_differs:
        return "the first two rows are " + entry.text + " apart, but the table's time step is " + entry.other_text +
               " (the most frequent among its first " + to_string(entry.number) + " rows)";
    case finding_kind::sum_overflowed:
        return "the values of column " + to_string(entry.number) +
               " add up to more than a double holds: a sum or mean of them is 1.#INF";
    case finding_kind::bgzf_end_block_missing:
        return "the BGZF file ends without its end-of-file block: it may have been cut off at a block boundary, "
               "and the result may lack rows";
    }
    // Reached only by a value that none of the cases names; the report line then ends after its
    // place.
    return {};
}

// Kinds whose count is part of their own text, or that cannot repeat.
bool count_told_apart(finding_kind kind) {
    // Without this test, three unused rows would read "3 rows after the last complete block not
    // used, 3 times".
    return kind == finding_kind::rows_not_used || kind == finding_kind::no_complete_block ||
           kind == finding_kind::stopped_at_text || kind == finding_kind::last_row_cut_off ||
           kind == finding_kind::interval_count_too_large || kind == finding_kind::interval_count_not_whole ||
           kind == finding_kind::header_rows_differ || kind == finding_kind::bgzf_end_block_missing;
}

// The order of the report: the arguments first, then the input from its start to its end.
constexpr std::array report_order = {
    finding_kind::extra_arguments,
    finding_kind::in_file_like_option,
    finding_kind::out_file_like_option,
    finding_kind::interval_count_below_2,
    finding_kind::interval_count_too_large,
    finding_kind::interval_count_not_whole,
    finding_kind::byte_order_mark,
    finding_kind::header_rows_differ,
    finding_kind::column_count_cut,
    finding_kind::column_count_stopped,
    finding_kind::short_row,
    finding_kind::long_row,
    finding_kind::closing_record_averaged,
    finding_kind::first_step_differs,
    finding_kind::one_row_periods,
    finding_kind::time_step_changed,
    finding_kind::period_goes_back,
    finding_kind::period_short,
    finding_kind::infinite_value,
    finding_kind::minus_infinite_value,
    finding_kind::sum_overflowed,
    finding_kind::stopped_at_text,
    finding_kind::rows_not_used,
    finding_kind::last_row_cut_off,
    finding_kind::no_complete_block,
    finding_kind::bgzf_end_block_missing,
};
// The report walks this list and nothing else, so a kind left out would be noticed but never
// shown. Only the sizes are compared: each kind must stand in the list exactly once.
static_assert(report_order.size() == finding_kind_count, "every kind of finding has its place in the report");

// These kinds have no place in the input, so their lines carry neither the file name nor a line
// number. A differing header-row count is not among them: it also rests on what the input shows,
// and keeps its place.
bool about_the_arguments(finding_kind kind) {
    return kind == finding_kind::extra_arguments || kind == finding_kind::interval_count_below_2 ||
           kind == finding_kind::interval_count_too_large || kind == finding_kind::interval_count_not_whole ||
           kind == finding_kind::in_file_like_option || kind == finding_kind::out_file_like_option;
}

}  // namespace

std::string findings_report(const findings& noticed, std::string_view in_file_name, bool as_warnings) {
    std::string report;
    for (const finding_kind kind : report_order) {
        // There is one entry per kind, so repeats of a kind come out as a single line with a
        // count, and lines follow the list, not the order in which things were noticed.
        const finding& entry = noticed.of(kind);
        if (entry.count == 0) continue;
        report += as_warnings ? console_messages::warning_prefix : console_messages::report_prefix;
        if (!about_the_arguments(kind)) {
            report += printable(in_file_name);
            report += ':';
            if (entry.line > 0) report += to_string(entry.line) + ":";
            report += ' ';
        }
        report += what_happened(kind, entry);
        if (entry.count > 1 && !count_told_apart(kind)) report += ", " + to_string(entry.count) + " times";
        report += '\n';
    }
    return report;
}

std::string system_reason_line(std::string_view name, int error_number) {
    // The number is looked up as an errno value, which is what the generic category describes; the
    // rest of the line is left to reason_line, so both forms look alike.
    return reason_line(name, std::generic_category().message(error_number));
}

std::string reason_line(std::string_view name, std::string_view reason) {
    std::string line(console_messages::report_prefix);
    line += printable(name);
    line += ": ";
    // Unlike the name, the reason goes in as it stands: a caller that puts bytes of the input into
    // it has to make them printable first, or the line may break in two.
    line += reason;
    line += '\n';
    return line;
}

}  // namespace stepavg
