#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_descriptor.hpp"
#include "platform/file_opening.hpp"
#include "reading/byte_stream.hpp"
#include "reading/compressed/inflater.hpp"

namespace stepavg {

// The name that stands for standard input as the in-file and for standard output as the
// out-file.
inline constexpr std::string_view standard_stream_name = "-";

struct input_file {
    file_descriptor descriptor;
    // The system's error number when it could not be opened (0: it was).
    int error_number = 0;
    // A regular file is rewound by a seek; a pipe or FIFO is not.
    bool seekable = false;
    // Its size in bytes when it is a regular file; 0 otherwise.
    std::uint64_t size = 0;
    std::optional<platform::file_identity> identity;
    // The first bytes of a stream, read to tell its format, and whether the stream ended
    // within them: the reads of the in-file begin with them. Empty for a regular file, which
    // is read again from its start.
    std::string first_bytes;
    bool ended_in_first_bytes = false;
    // A compressed in-file: the stream of its inflated bytes, read in place of the descriptor,
    // and the size of the compressed file when it is a regular one (0 otherwise), which its
    // inflated bytes come to at least as a rule.
    byte_stream* made = nullptr;
    std::uint64_t made_from_size = 0;

    bool opened() const { return error_number == 0; }
};

// Opens the in-file for reading; "-" reads a copy of `standard_input`. A directory is not
// opened.
input_file open_input_file(const std::string& name, int standard_input);

// The compressed format of the opened in-file, told by its first bytes, which a stream keeps
// in `first_bytes` and a regular file reads again after a seek to its start; or the system's
// error number of a read or a seek that failed.
struct format_reading {
    compressed_format format = compressed_format::none;
    int error_number = 0;
};
format_reading read_compressed_format(input_file& input);

enum class result_file_status { opened, failed, is_the_in_file };

struct result_file {
    result_file_status status = result_file_status::failed;
    int error_number = 0;
    file_descriptor descriptor;
    // Standard output is written as it is: it may be a pipe, or a file opened for appending.
    bool is_standard_output = false;
    // A regular out-file is written over from its first byte, not emptied first: the pages of
    // an earlier run's result are written again where they are, which costs a fraction of
    // freeing them and taking new ones. Until the run ends, bytes of that result may follow
    // those written: the close cuts them off, and every other end of the run empties the file.
    bool written_over = false;
};

// Opens the out-file for writing, creating it where there is none, but never when it is the
// in-file itself (under another name or through a link): that would destroy the input. "-"
// writes to a copy of `standard_output`, which is never cut.
result_file open_result_file(const std::string& name, const input_file& input, int standard_output);

// Makes the result empty again, as every early end leaves it. A pipe or a device cannot take
// back what went out, and standard output is never cut.
void empty_result_file(result_file& result);

// Cuts the result where its bytes end and closes it; false when the cut or the close reports
// an error (a write that failed late, on a full disk or a network file system). The result is
// then emptied all the same.
bool close_result_file(result_file& result);

}  // namespace stepavg
