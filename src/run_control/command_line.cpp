#include "run_control/command_line.hpp"

#include <algorithm>

namespace stepavg {

namespace {

bool looks_like_option(std::string_view argument) {
    return argument.starts_with("--") || argument == "-h" || argument == "-V";
}

// The option that `argument` names: alone, or as "--name=value" for one that takes a value;
// nullptr for none.
const option_entry* option_of(std::string_view argument) {
    if (const option_entry* option = option_named(argument)) return option;
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return nullptr;
    const option_entry* option = option_named(argument.substr(0, equals));
    return option != nullptr && option->takes_value ? option : nullptr;
}

}  // namespace

bool command_line::has(std::string_view name) const {
    return std::any_of(given.begin(), given.end(), [&](const given_option& g) { return g.option->name == name; });
}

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
        } else if (const option_entry* option = option_of(argument); option == nullptr) {
            if (parsed.unknown_option.empty()) parsed.unknown_option = argument;
        } else if (!option->takes_value) {
            parsed.given.push_back({option, {}});
        } else {
            // The value stands behind the "=" or as the next argument; given without one, the
            // option is still given, with an empty value.
            const bool joined = argument.size() > option->name.size();
            const std::string_view value = joined                     ? argument.substr(option->name.size() + 1)
                                           : k + 1 < arguments.size() ? std::string_view(arguments[++k])
                                                                      : std::string_view();
            parsed.given.push_back({option, value});
        }
    }
    return parsed;
}

}  // namespace stepavg
