/*
 * Routes the texts of a run to two outputs and keeps their order: diagnostic writes out pending
 * console text first, and uses the console's own buffer when both share a descriptor.
 */
#include "run_control/run_console.hpp"

namespace stepavg {

namespace {
constexpr std::size_t console_capacity = 4096;
}

run_console::run_console(const streams& to)
    : console_(to.console, console_capacity, to.console_is_terminal),
      diagnostics_(to.diagnostics, console_capacity, true), shared_(to.console == to.diagnostics), quiet_(to.quiet) {}

void run_console::error(std::string_view text) {
    if (quiet_ && at_line_start_ && !text.empty() && text.front() == '\n') text.remove_prefix(1);
    // An empty text leaves the state alone, as it moves nothing on the console.
    if (!text.empty()) at_line_start_ = text.back() == '\n';
    console_.write_text(text);
}

void run_console::diagnostic(std::string_view text) {
    console_.write_pending();
    (shared_ ? console_ : diagnostics_).write_text(text);
    if (shared_) console_.write_pending();
}

}  // namespace stepavg
