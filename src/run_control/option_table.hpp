#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "run_control/run_settings.hpp"

namespace stepavg {

// The largest count that --threads takes: more than any machine has processors for.
inline constexpr unsigned largest_thread_count = 4096;

// An argument that the run refuses before any file is opened: the text before the argument
// and the argument, as the refusal prints them ahead of the usage text.
struct refused_argument {
    std::string what;
    std::string argument;
};

// How an option given more than once is read.
enum class repeated_option : unsigned char {
    // Each value in its order: the first that is no good is refused (--stat, --threads).
    every_value,
    // Only the last value: an earlier one, good or not, is passed over (--format).
    last_value,
};

// One option of the command line: its name, its short form ("-h"; empty for none), whether a
// value follows it (as the next argument or behind "="), and the function that reads that
// value (empty for an option without one) into the settings, which says what is wrong with a
// value that is no good.
struct option_entry {
    std::string_view name;
    std::string_view short_name;
    bool takes_value = false;
    repeated_option repeated = repeated_option::last_value;
    std::optional<refused_argument> (*read)(std::string_view value, run_settings& settings) = nullptr;
};

// Every option, in the order in which their values are checked: a run with several bad values
// refuses the first of them in this order, wherever they stand on the command line.
std::span<const option_entry> option_table();

// The entry of the option that `name` names, long or short; nullptr for none.
const option_entry* option_named(std::string_view name);

// An option as the command line gave it: its entry, and its value (empty without one).
struct given_option {
    const option_entry* option = nullptr;
    std::string_view value;
};

// Reads the options given, in the order of the table, into `settings`; the first value that
// is no good in that order, or else the options that do not go together. Every option is
// read, also behind a refusal: the settings show what the command line asked for.
[[nodiscard]] std::optional<refused_argument> read_options(std::span<const given_option> given, run_settings& settings);

}  // namespace stepavg
