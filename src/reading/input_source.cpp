/*
 * Reads from the stream made in this process when one is set, otherwise from the descriptor.
 */
#include "reading/input_source.hpp"

#include "platform/file_io.hpp"

namespace stepavg {

std::ptrdiff_t input_source::read_some(char* into, std::size_t count) const {
    if (made != nullptr) return static_cast<std::ptrdiff_t>(made->read_some(into, count));
    return platform::read_some(fd, into, count);
}

}  // namespace stepavg
