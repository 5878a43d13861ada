#include "run_control/command_line.hpp"

#include <charconv>
#include <system_error>

namespace stepavg {

namespace {

// Sets the option that `argument` names; false when it names none.
bool take_option(std::string_view argument, run_options& options) {
    if (argument == "--help" || argument == "-h") return options.help = true;
    if (argument == "--version" || argument == "-V") return options.version = true;
    if (argument == "--strict") return options.strict = true;
    if (argument == "--quiet") return options.quiet = true;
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
    const bool whole = end.ec == std::errc{} && end.ptr == text.data() + text.size() && !text.starts_with('+');
    return whole && count >= 1 && count <= most ? count : 0;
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
            options_ended = true;
        } else if (argument == "--threads" || argument.starts_with("--threads=")) {
            // The value stands behind the "=" or as the next argument.
            const bool joined = argument != "--threads";
            const std::string_view value =
                joined ? argument.substr(argument.find('=') + 1) : (k + 1 < arguments.size() ? arguments[++k] : "");
            parsed.options.threads = thread_count_of(value);
            if (parsed.options.threads == 0 && parsed.bad_thread_count.empty())
                parsed.bad_thread_count = value.empty() ? std::string_view("(none)") : value;
        } else if (!take_option(argument, parsed.options) && parsed.unknown_option.empty()) {
            parsed.unknown_option = argument;
        }
    }
    return parsed;
}

}  // namespace stepavg
