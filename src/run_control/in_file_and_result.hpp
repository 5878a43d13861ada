#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_descriptor.hpp"
#include "platform/file_opening.hpp"
#include "platform/file_replacing.hpp"
#include "reading/compressed/inflater.hpp"
#include "reading/input_source.hpp"

namespace stepavg {

// The name that stands for standard input as the in-file and for standard output as the
// out-file.
inline constexpr std::string_view standard_stream_name = "-";

struct input_file {
    file_descriptor descriptor;
    // The system's error number when it could not be opened (0: it was).
    int error_number = 0;
    // What the reads take: the descriptor, as a seekable file (rewound by a seek) or a stream
    // (a pipe, a FIFO); for a compressed in-file, the stream of its inflated bytes.
    input_source source;
    std::optional<platform::file_identity> identity;
    // The first bytes of a stream, read to tell its format, and whether the stream ended
    // within them: the reads of the in-file begin with them. Empty for a regular file, which
    // is read again from its start.
    std::string first_bytes;
    bool ended_in_first_bytes = false;

    bool opened() const { return error_number == 0; }
};

// Opens the in-file for reading; "-" reads a copy of `standard_input`. A directory is not
// opened.
[[nodiscard]] input_file open_input_file(const std::string& name, int standard_input);

// The compressed format of the opened in-file, told by its first bytes, which a stream keeps
// in `first_bytes` and a regular file reads again after a seek to its start; or the system's
// error number of a read or a seek that failed.
struct format_reading {
    compressed_format format = compressed_format::none;
    int error_number = 0;
};
[[nodiscard]] format_reading read_compressed_format(input_file& input);

enum class result_file_status { opened, failed, is_the_in_file };

// A regular out-file is replaced, never written over: the result goes into a new file in the
// out-file's folder, moved over the out-file by the close once it is complete and on its disk.
// Until then the out-file holds the earlier result, so that a run killed at any moment leaves
// the earlier result or the whole new one, never a mix of two runs. Held where it stays put:
// an interrupt reaches it by its address.
struct replacement {
    // The name of the file replaced: the out-file's, through its symbolic links.
    std::string out_file;
    platform::replacement_names names;
    // What an early end or an interrupt empties.
    platform::result_in_progress in_progress;
};

struct result_file {
    result_file_status status = result_file_status::failed;
    int error_number = 0;
    file_descriptor descriptor;
    // Standard output is written as it is: it may be a pipe, or a file opened for appending.
    bool is_standard_output = false;
    // The new file that replaces a regular out-file; nothing where the result is written
    // directly: standard output, a FIFO, a device, or a regular out-file whose folder takes no
    // new file (emptied first, then written in place).
    std::unique_ptr<replacement> replacing;
    // Until the close or an early end, a regular out-file is not yet what the run leaves.
    bool in_progress = false;
};

// Opens the result for writing: a new file beside a regular out-file (or where there is none
// yet), a FIFO or a device as it is, but never when the out-file is the in-file itself (under
// another name or through a link): that would destroy the input. "-" writes to a copy of
// `standard_output`, which is never cut.
[[nodiscard]] result_file open_result_file(const std::string& name, const input_file& input, int standard_output);

// Makes the result empty, as every early end leaves it: an empty out-file in place of the
// earlier one, the new file gone. A pipe or a device cannot take back what went out, and
// standard output is never cut.
void empty_result_file(result_file& result);

// Writes the result through to its disk, closes it and moves it over the out-file; false when
// one of them reports an error (a write that failed late, on a full disk or a network file
// system). The result is then emptied all the same.
[[nodiscard]] bool close_result_file(result_file& result);

}  // namespace stepavg
