#pragma once

#include <span>

namespace stepavg {

// One whole run of the program: `arguments` are those after the program name, the console
// is the file descriptor that standard output goes to. Returns the exit code; everything
// printed or written has been handed to the system by then.
int run_stepavg(std::span<const char* const> arguments, int console_fd);

}  // namespace stepavg
