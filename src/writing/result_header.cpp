#include "writing/result_header.hpp"

#include <charconv>
#include <string>

namespace stepavg {

namespace {

void write_header_title(text_output& result, const result_title& title) {
    if (!title.description.empty()) {
        result.write_text(title.description);
        result.write_text(" from ");
        result.write_text(title.in_file_name);
        result.write_text(" : ");
        return;
    }
    char count_text[12];
    const char* const count_end = std::to_chars(count_text, count_text + sizeof count_text, title.interval_count).ptr;
    result.write_text("mean values (");
    result.write_text(std::string_view(count_text, static_cast<std::size_t>(count_end - count_text)));
    result.write_text(" intervals) from ");
    result.write_text(title.in_file_name);
    result.write_text(" : ");
}

}  // namespace

void copy_header_rows(text_input& input, text_output& result, std::int32_t header_row_count,
                      const result_title& title) {
    std::string line;
    for (std::int32_t row = 1; row <= header_row_count; ++row) {
        if (!input.read_line(line)) break;
        if (row == 1) write_header_title(result, title);
        result.write_text(line);
    }
}

std::string skip_header_rows(text_input& input, std::int32_t header_row_count) {
    std::string piece;
    std::string last;
    bool line_ended = true;
    for (std::int32_t row = 1; row <= header_row_count; ++row) {
        if (!input.read_line(piece)) break;
        if (line_ended) last.clear();
        last.append(piece);
        line_ended = !piece.empty() && piece.back() == '\n';
    }
    return last;
}

}  // namespace stepavg
