#pragma once

#include <optional>
#include <string>

namespace stepavg::platform {

// The value of the environment variable `name` (ASCII) as UTF-8, or nothing where the
// process's environment does not hold it or holds it empty. Reads only; safe on any thread
// as long as nothing in the process changes its environment, which this program never does.
std::optional<std::string> environment_value(const char* name);

}  // namespace stepavg::platform
