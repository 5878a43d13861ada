/*
 * Sorts the program's arguments into options and positional ones in a single pass. It reports
 * nothing itself: an unknown option or a bad thread count is noted in the result, and the pass
 * goes on to the end. Apart from --threads, values are stored as given. The views point into the
 * argument strings, which must outlive the result.
 */
#include "run_control/command_line.hpp"

#include <charconv>
#include <system_error>

namespace stepavg {

namespace {

// Sets the option that `argument` names; false when it names none.
bool take_option(std::string_view argument, run_options& options) {
    // The assignment is also the return value: it sets the flag and reports the match.
    if (argument == "--help" || argument == "-h") return options.help = true;
    if (argument == "--version" || argument == "-V") return options.version = true;
    if (argument == "--strict") return options.strict = true;
    if (argument == "--quiet") return options.quiet = true;
    if (argument == "--closing") return options.closing = true;
    return false;
}

bool looks_like_option(std::string_view argument) {
    return argument.starts_with("--") || argument == "-h" || argument == "-V";
}

// A thread count: decimal digits alone, from 1 to largest_thread_count; 0 otherwise.
unsigned thread_count_of(std::string_view text) {
    constexpr unsigned most = largest_thread_count;
    unsigned count = 0;
    const auto end = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be used up, so "4x" gives 0, as do "0" and "4097".
    const bool whole = end.ec == std::errc{} && end.ptr == text.data() + text.size() && !text.starts_with('+');
    return whole && count >= 1 && count <= most ? count : 0;
}

// The options that take a value.
constexpr std::string_view options_with_values[] = {"--threads",    "--stat",   "--min-valid",
                                                    "--year-start", "--format", "--missing"};

// The option with a value that `argument` names, alone or as "--name=value"; empty for none.
std::string_view option_with_value(std::string_view argument) {
    for (const std::string_view name : options_with_values) {
        // The character behind the name must be "=", so "--stats" does not pass for --stat.
        if (argument == name ||
            (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '='))
            return name;
    }
    return {};
}

void take_value(std::string_view name, std::string_view value, command_line& parsed) {
    run_options& options = parsed.options;
    if (name == "--threads") {
        options.threads = thread_count_of(value);
        // The first bad value is kept, even if a later --threads is good. An empty one is stored
        // as "(none)", because an empty bad_thread_count means that there was none.
        if (options.threads == 0 && parsed.bad_thread_count.empty())
            parsed.bad_thread_count = value.empty() ? std::string_view("(none)") : value;
    } else if (name == "--stat") {
        options.statistics.push_back(value);
    } else if (name == "--min-valid") {
        options.minimums.push_back(value);
    } else if (name == "--format") {
        options.format = value;
    } else if (name == "--missing") {
        options.missing = value;
        options.missing_given = true;
    } else {
        // Given without a value, it is still given: an empty month.
        options.year_start = value.empty() ? std::string_view("", 0) : value;
        options.year_start_given = true;
    }
}

}  // namespace

command_line parse_command_line(std::span<const char* const> arguments) {
    command_line parsed;
    bool options_ended = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string_view argument(arguments[k]);
        if (options_ended || !looks_like_option(argument)) {
            parsed.positional.push_back(argument);
            if (!options_ended) parsed.positional_before_end_of_options = parsed.positional.size();
        } else if (argument == "--") {
            // This "--" is not stored; a second one is positional.
            options_ended = true;
        } else if (const std::string_view name = option_with_value(argument); !name.empty()) {
            // The value stands behind the "=" or as the next argument.
            const bool joined = argument.size() > name.size();
            // The next argument is taken whatever it looks like, and ++k keeps the loop from
            // reading it again: "--missing --quiet" makes "--quiet" the value. "--missing=" and a
            // last "--missing" both give an empty value.
            const std::string_view value = joined                     ? argument.substr(name.size() + 1)
                                           : k + 1 < arguments.size() ? std::string_view(arguments[++k])
                                                                      : std::string_view();
            take_value(name, value, parsed);
        } else if (!take_option(argument, parsed.options) && parsed.unknown_option.empty()) {
            parsed.unknown_option = argument;
        }
    }
    return parsed;
}

}  // namespace stepavg
