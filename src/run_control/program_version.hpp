#pragma once

#include <string_view>

namespace stepavg {

// The version of the program, as the build names it.
std::string_view program_version();

}  // namespace stepavg
