#include "run_control/file_opening.hpp"

#include "platform/file_io.hpp"

namespace stepavg {

std::optional<input_file> open_input_file(const std::string& name) {
    input_file input;
    input.descriptor = file_descriptor(platform::open_for_reading(name));
    if (!input.descriptor.is_open()) return std::nullopt;
    const std::optional<platform::file_status> status = platform::status_of(input.descriptor.get());
    if (!status || status->kind == platform::file_kind::directory) return std::nullopt;
    input.seekable = status->seekable_from_start;
    input.identity = status->identity;
    return input;
}

result_file open_result_file(const std::string& name, const input_file& input) {
    result_file result;
    // Opened without cutting it first: only once it is known not to be the in-file may it be emptied.
    result.descriptor = file_descriptor(platform::open_for_writing(name));
    if (!result.descriptor.is_open()) return result;
    const std::optional<platform::file_status> status = platform::status_of(result.descriptor.get());
    if (!status) return result;
    if (status->identity && status->identity == input.identity) {
        result.status = result_file_status::is_the_in_file;
        return result;
    }
    if (status->kind == platform::file_kind::regular && !platform::cut_to_empty(result.descriptor.get())) return result;
    result.status = result_file_status::opened;
    return result;
}

}  // namespace stepavg
