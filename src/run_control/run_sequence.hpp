#pragma once

#include <span>

namespace stepavg {

// The descriptors that a run reads and writes as its standard streams.
struct standard_streams {
    int input = 0;
    int output = 1;
    int error = 2;
};

// One whole run of the program: `arguments` are those after the program name. Returns the
// exit code; everything printed or written has been handed to the system by then.
[[nodiscard]] int run_stepavg(std::span<const char* const> arguments, const standard_streams& streams);

}  // namespace stepavg
