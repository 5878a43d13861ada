#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "run_control/option_table.hpp"

namespace stepavg {

// The command line taken apart once: the options of option_table(), wherever they stand, and
// the positional arguments in their order. An argument that begins with "--" is an option,
// and "--" alone ends the options; "-h" and "-V" are the short forms of --help and --version.
// Any other argument, "-" and negative counts among them, is positional. The values are only
// taken apart here; read_options() reads them.
struct command_line {
    // The options in their order, each with its value.
    std::vector<given_option> given;
    std::vector<std::string_view> positional;
    // How many of the positional arguments stood before a "--" (all of them without one):
    // only those may be options that the user mistyped; a name behind "--" is meant as it stands.
    std::size_t positional_before_end_of_options = 0;
    // The first argument that looked like an option but is none; empty when there is none.
    std::string_view unknown_option;

    // Whether the option `name` (its long name) was given at least once.
    bool has(std::string_view name) const;
};

command_line parse_command_line(std::span<const char* const> arguments);

}  // namespace stepavg
