/*
 * Turns the options of the command line into run_settings through one table, whose order is the
 * order of checking. read_options walks that table; for each entry, read_option picks the matching
 * given options and calls the entry's reader, which writes the settings or returns a
 * refused_argument. Entries are matched by address, so a given option must point into this very
 * table, as a pointer from option_named does. The check of options against each other comes last,
 * and only when no value was refused.
 */
#include "run_control/option_table.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "run_control/column_options.hpp"
#include "run_control/console_messages.hpp"

namespace stepavg {

namespace {

namespace messages = console_messages;

// "bad value for --stat: "sum=5-2" (the range 5-2 runs backwards)".
refused_argument refusal_of(const option_error& error) {
    // The opening quote ends the first text and the closing quote stands in the second, so the two
    // must be printed directly one behind the other.
    return {std::string(messages::bad_option_value).append(error.option).append(": \""),
            std::string(error.value).append("\" (").append(error.reason).append(")")};
}

std::optional<refused_argument> refused_value(std::string_view option, std::string_view value,
                                              std::string_view reason) {
    return refusal_of({std::string(option), std::string(value), std::string(reason)});
}

// A thread count: decimal digits alone, from 1 to largest_thread_count; 0 otherwise.
unsigned thread_count_of(std::string_view text) {
    unsigned count = 0;
    const auto end = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be consumed: "8x" stops at the x, while an empty text or a number too
    // large for unsigned gives an error. Each of these ends as 0, which read_threads takes for a
    // refusal.
    const bool whole = end.ec == std::errc{} && end.ptr == text.data() + text.size() && !text.starts_with('+');
    return whole && count >= 1 && count <= largest_thread_count ? count : 0;
}

std::optional<refused_argument> read_threads(std::string_view value, run_settings& settings) {
    // Each good value replaces the one before, so that of --threads 2 --threads 4 the 4 stays. A
    // refused one leaves 0 behind.
    settings.threads = thread_count_of(value);
    if (settings.threads != 0) return std::nullopt;
    return refused_argument{std::string(messages::bad_thread_count)
                                .append(std::to_string(largest_thread_count))
                                .append(messages::bad_thread_count_end),
                            value.empty() ? std::string("(none)") : std::string(value)};
}

std::optional<refused_argument> read_stat(std::string_view value, run_settings& settings) {
    if (std::optional<option_error> error = read_statistic_choice(value, settings.columns)) return refusal_of(*error);
    return std::nullopt;
}

std::optional<refused_argument> read_min_valid(std::string_view value, run_settings& settings) {
    if (std::optional<option_error> error = read_minimum_choice(value, settings.columns)) return refusal_of(*error);
    return std::nullopt;
}

std::optional<refused_argument> read_year_start_month(std::string_view value, run_settings& settings) {
    if (std::optional<option_error> error = read_year_start(value, settings.year_start)) return refusal_of(*error);
    return std::nullopt;
}

std::optional<refused_argument> read_decompress(std::string_view value, run_settings& settings) {
    // Checked before the setting is written, so a refused value leaves it as it was. An empty
    // value is refused here, unlike that of --format.
    if (value != "auto" && value != "none") return refused_value("--decompress", value, "the way is auto or none");
    settings.decompress = value == "auto";
    return std::nullopt;
}

// An empty form is the model's own, as the run without --format.
std::optional<refused_argument> read_format(std::string_view value, run_settings& settings) {
    if (value == "csv") settings.format = result_format::csv;
    else if (value == "tsv") settings.format = result_format::tsv;
    else if (value.empty() || value == "legacy") settings.format = result_format::legacy;
    else return refused_value("--format", value, "the form is legacy, csv or tsv");
    return std::nullopt;
}

std::optional<refused_argument> read_missing(std::string_view value, run_settings& settings) {
    settings.missing = value;
    // An empty text is a value too, so this flag, and not the text, tells check_options_together
    // that the option was given.
    settings.missing_given = true;
    return std::nullopt;
}

// One instance for each flag gives an option without a value a reader of the same signature as the
// others, which the table can hold as a plain function pointer.
template <bool run_settings::*flag>
std::optional<refused_argument> set_flag(std::string_view, run_settings& settings) {
    settings.*flag = true;
    return std::nullopt;
}

// The place of an entry ranks its refusal: with --format xml ahead of a bad --stat on the command
// line, the --stat is still the one reported. Moving an entry changes which message a user sees.
constexpr option_entry options[] = {
    {"--threads", "", true, repeated_option::every_value, read_threads},
    {"--stat", "", true, repeated_option::every_value, read_stat},
    {"--min-valid", "", true, repeated_option::every_value, read_min_valid},
    {"--year-start", "", true, repeated_option::last_value, read_year_start_month},
    {"--decompress", "", true, repeated_option::last_value, read_decompress},
    {"--format", "", true, repeated_option::last_value, read_format},
    {"--missing", "", true, repeated_option::last_value, read_missing},
    {"--closing", "", false, repeated_option::last_value, set_flag<&run_settings::closing_row>},
    {"--help", "-h", false, repeated_option::last_value, set_flag<&run_settings::help>},
    {"--version", "-V", false, repeated_option::last_value, set_flag<&run_settings::version>},
    {"--strict", "", false, repeated_option::last_value, set_flag<&run_settings::strict>},
    {"--quiet", "", false, repeated_option::last_value, set_flag<&run_settings::quiet>},
};

// The values of `option` to read: all of them, or the last alone.
std::optional<refused_argument> read_option(const option_entry& option, std::span<const given_option> given,
                                            run_settings& settings) {
    // Comparing entries rather than names makes -h and --help count as the same option.
    const auto is_it = [&](const given_option& g) { return g.option == &option; };
    if (option.repeated == repeated_option::last_value) {
        // The search runs from the back, so for --format xml --format csv only csv reaches the
        // reader and xml is never refused.
        const auto last = std::find_if(given.rbegin(), given.rend(), is_it);
        return last == given.rend() ? std::nullopt : option.read(last->value, settings);
    }
    for (const given_option& g : given) {
        if (!is_it(g)) continue;
        // A refusal ends the reading of this option alone: its later values stay unread, while
        // read_options goes on with the next entry.
        if (std::optional<refused_argument> refused = option.read(g.value, settings)) return refused;
    }
    return std::nullopt;
}

// The options of a table's form go with a table alone. The model's form keeps a field per
// column, as the model and its header rows read the columns by their place: several
// statistics of a column go with a table alone too.
std::optional<refused_argument> check_options_together(const run_settings& settings) {
    if (settings.format != result_format::legacy) return std::nullopt;
    // When both were given, --closing is the one named, with an empty value because it takes none.
    if (settings.missing_given || settings.closing_row)
        return refused_value(settings.closing_row ? "--closing" : "--missing",
                             settings.closing_row ? "" : settings.missing, "it goes with --format csv or --format tsv");
    if (const column_options::statistic_choice* several = settings.columns.several_in_a_column())
        return refused_value("--stat", several->given, "several statistics of a column need --format csv or tsv");
    return std::nullopt;
}

}  // namespace

std::span<const option_entry> option_table() { return options; }

const option_entry* option_named(std::string_view name) {
    const auto* found = std::find_if(std::begin(options), std::end(options), [&](const option_entry& option) {
        // Without the test for an empty short form, an empty name would match the first entry that
        // has none.
        return name == option.name || (!option.short_name.empty() && name == option.short_name);
    });
    // The table has static storage, so the pointer stays valid for the whole run and can serve as
    // the option's identity.
    return found == std::end(options) ? nullptr : found;
}

std::optional<refused_argument> read_options(std::span<const given_option> given, run_settings& settings) {
    std::optional<refused_argument> first_refused;
    for (const option_entry& option : options) {
        // Read even after a refusal, so that --help, --strict and --quiet, which stand late in the
        // table, still reach the settings.
        std::optional<refused_argument> refused = read_option(option, given, settings);
        if (refused && !first_refused) first_refused = std::move(refused);
    }
    // A refused --format has not set the form, so checking the options together then could blame a
    // --missing that is in order.
    return first_refused ? first_refused : check_options_together(settings);
}

}  // namespace stepavg
