#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace stepavg {

// The largest count that --threads takes: more than any machine has processors for.
inline constexpr unsigned largest_thread_count = 4096;

struct run_options {
    bool help = false;
    bool version = false;
    bool strict = false;
    bool quiet = false;
    // --threads N: 0 when not given (the processors this process may run on).
    unsigned threads = 0;
    // The values of --stat and --min-valid in their order (a later one wins for the columns it
    // names), and of --year-start (empty: not given); column_options.hpp reads them.
    std::vector<std::string_view> statistics;
    std::vector<std::string_view> minimums;
    std::string_view year_start;
    bool year_start_given = false;
    // --format FORM, --missing TEXT (empty when not given) and --closing.
    std::string_view format;
    std::string_view missing;
    bool missing_given = false;
    bool closing = false;
};

// The command line taken apart once: the options, wherever they stand, and the positional
// arguments in their order. An argument that begins with "--" is an option, and "--" alone
// ends the options; "-h" and "-V" are the short forms of --help and --version. Any other
// argument, "-" and negative counts among them, is positional.
struct command_line {
    run_options options;
    std::vector<std::string_view> positional;
    // How many of the positional arguments stood before a "--" (all of them without one):
    // only those may be options that the user mistyped; a name behind "--" is meant as it stands.
    std::size_t positional_before_end_of_options = 0;
    // The first argument that looked like an option but is none; empty when there is none.
    std::string_view unknown_option;
    // The value of --threads when it is not a number from 1 to largest_thread_count; empty
    // when there is none.
    std::string_view bad_thread_count;
};

command_line parse_command_line(std::span<const char* const> arguments);

}  // namespace stepavg
