/*
 * Copies what getenv() points to, so the caller's string does not depend on the environment's own
 * storage.
 */
#include "platform/environment.hpp"

#include <cstdlib>

namespace stepavg::platform {

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace stepavg::platform
