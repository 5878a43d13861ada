#pragma once

#include <optional>
#include <string>

#include "common/file_descriptor.hpp"
#include "platform/file_opening.hpp"

namespace stepavg {

struct input_file {
    file_descriptor descriptor;
    // A regular file is rewound by a seek; a pipe or FIFO is not.
    bool seekable = false;
    std::optional<platform::file_identity> identity;
};

// Opens the in-file for reading. Nothing when it cannot be opened or is a directory.
std::optional<input_file> open_input_file(const std::string& name);

enum class result_file_status { opened, failed, is_the_in_file };

struct result_file {
    result_file_status status = result_file_status::failed;
    file_descriptor descriptor;
};

// Opens the out-file for writing, creating it or cutting it to zero length, but never when it
// is the in-file itself (under another name or through a link): that would destroy the input.
result_file open_result_file(const std::string& name, const input_file& input);

}  // namespace stepavg
