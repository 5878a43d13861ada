#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace stepavg {

struct run_options {
    bool help = false;
    bool version = false;
    bool strict = false;
    bool quiet = false;
    // --threads N: 0 when not given (the processors this process may run on).
    unsigned threads = 0;
};

// The command line taken apart once: the options, wherever they stand, and the positional
// arguments in their order. An argument that begins with "--" is an option, and "--" alone
// ends the options; "-h" and "-V" are the short forms of --help and --version. Any other
// argument, "-" and negative counts among them, is positional.
struct command_line {
    run_options options;
    std::vector<std::string_view> positional;
    // The first argument that looked like an option but is none; empty when there is none.
    std::string_view unknown_option;
    // The value of --threads when it is not a number from 1 on; empty when there is none.
    std::string_view bad_thread_count;
};

command_line parse_command_line(std::span<const char* const> arguments);

}  // namespace stepavg
