#include "run_control/command_line.hpp"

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

}  // namespace

command_line parse_command_line(std::span<const char* const> arguments) {
    command_line parsed;
    bool options_ended = false;
    for (const char* text : arguments) {
        const std::string_view argument(text);
        if (options_ended || !looks_like_option(argument)) {
            parsed.positional.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (!take_option(argument, parsed.options) && parsed.unknown_option.empty()) {
            parsed.unknown_option = argument;
        }
    }
    return parsed;
}

}  // namespace stepavg
