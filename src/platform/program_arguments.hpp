#pragma once

#include <span>
#include <string>
#include <vector>

namespace stepavg::platform {

// The command-line arguments after the program name, as UTF-8 text on every system: on POSIX
// systems the bytes as given; on Windows the arguments as the user typed them, taken from the
// wide-character command line and converted once, so that any name reaches the program whole
// whatever the code page.
class program_arguments {
public:
    program_arguments(int argc, char* argv[]);
    program_arguments(const program_arguments&) = delete;
    program_arguments& operator=(const program_arguments&) = delete;

    std::span<const char* const> after_program_name() const { return pointers_; }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

}  // namespace stepavg::platform
