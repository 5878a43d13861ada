#pragma once

#include <string>
#include <string_view>

#include "common/file_descriptor.hpp"
#include "support/scratch_files.hpp"

namespace stepavg::testing {

// A seekable file holding `bytes`, positioned at its start.
inline file_descriptor file_with(std::string_view bytes) { return scratch_file_with(bytes); }

}  // namespace stepavg::testing
