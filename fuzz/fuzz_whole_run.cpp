// The whole program on bytes in memory. The first bytes choose the arguments, the rest is
// the in-file. After each run it checks what must hold whatever the input:
// - the exit code is one of the program's;
// - every LF written, on the console and in the result, comes as CR LF;
// - the early ends leave the result empty;
// - a normal end shows "\r\nready..\r\n" last; the result then holds the header rows as read
//   (the title on the first), one line per progress dot, and the closing record once, last;
//   every record carries the four date fields and one field per data column;
// - with --strict the console and the result are those of the run without it, the exit code
//   too but for 4 in place of 0, and standard error holds only "stepavg: " lines.
//
// Input layout:
//   byte 0: argument count (modulo 7)
//   byte 1: bits 0-1 choose the in-file name, bits 2-3 the out-file name
//           (0 and 1: the harness's own file; 2: a name built from a text; 3: an odd name);
//           bit 4: run a second time with --strict
//   byte 2: bits 0-2 and 3-5: which odd in-file and out-file name
//   then the texts, each ended by a zero byte and cut to 8 characters: the in-file name text
//   and the out-file name text when chosen, then the arguments from the third on;
//   the rest is the content of the in-file.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading/compressed/inflater.hpp"
#include "reference_rules.hpp"
#include "run_control/column_options.hpp"
#include "run_control/run_sequence.hpp"

namespace {

using namespace std::string_view_literals;

constexpr auto banner = "averaging data in Hydrova-input or -output files over <n> intervals\r\n"sv;
constexpr auto usage = "usage: stepavg <in-file> <out-file> <number of intervals> [<n1 headrows{def=3}>] "
                       "[<n2 data columns{def=1}>]\r\n\r\n"sv;
constexpr auto interval_count_too_small = "number of intervals must be greater than 1!\r\n"sv;
constexpr auto no_data_row =
    "no valid row found for analyzing columns (the first row which is beginning with a number)\r\n"sv;
constexpr auto no_header_rows = "0 headrows..\r\n\r\n"sv;
constexpr auto ready = "\r\nready..\r\n"sv;

constexpr std::size_t longest_text = 8;
// Column counts given on the command line stay small, so that each run stays fast.
constexpr std::int32_t largest_given_column_count = 400;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_whole_run: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what) {
    if (!condition) fail(what);
}

int memory_file(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    return fd;
}

void write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (count <= 0) fail("pwrite");
        written += static_cast<std::size_t>(count);
    }
}

void empty_file(int fd) {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) fail("ftruncate");
}

std::string read_all(int fd) {
    std::string bytes;
    char block[8192];
    for (;;) {
        const ssize_t count = ::pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()));
        if (count < 0) fail("pread");
        if (count == 0) return bytes;
        bytes.append(block, static_cast<std::size_t>(count));
    }
}

// The harness's files, made once per process: in-memory files for the in-file, the out-file
// and the console, and a private folder for the names built from texts.
struct harness_files {
    int console = memory_file("fuzz-console");
    int errors = memory_file("fuzz-errors");
    int in_file = memory_file("fuzz-in");
    int out_file = memory_file("fuzz-out");
    std::string in_name = "/proc/self/fd/" + std::to_string(in_file);
    std::string out_name = "/proc/self/fd/" + std::to_string(out_file);
    std::string folder = make_folder();
    std::string link_to_in_file = folder + "/link";

    harness_files() {
        if (::symlink(in_name.c_str(), link_to_in_file.c_str()) != 0) fail("symlink");
    }
    ~harness_files() {
        ::unlink(link_to_in_file.c_str());
        ::rmdir(folder.c_str());
    }
    static std::string make_folder() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/stepavg-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
        return pattern;
    }
};

harness_files& files() {
    static harness_files instance;
    return instance;
}

struct byte_reader {
    std::string_view data;
    std::string next_text() {
        const std::size_t end = std::min(data.find('\0'), data.size());
        std::string text(data.substr(0, std::min(end, longest_text)));
        data.remove_prefix(std::min(end + 1, data.size()));
        return text;
    }
};

// A name inside the private folder: no '/' may lead out of it.
std::string folder_entry(std::string text) {
    for (char& c : text)
        if (c == '/') c = '_';
    return text;
}

bool is_plain_entry(const std::string& entry) { return !entry.empty() && entry != "." && entry != ".."; }

// A text that would be an option, or a standard stream as a name, kept positional: the checks
// here are those of the plain run.
std::string positional(std::string text) {
    if (text.starts_with("--") || text == "-h" || text == "-V" || text == "-") text.insert(text.begin(), 'x');
    return text;
}

std::string to_crlf(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') converted.push_back('\r');
        converted.push_back(c);
    }
    return converted;
}

void expect_crlf_only(std::string_view text, const char* what) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) fail(what);
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) {
            parts.push_back(text);
            return parts;
        }
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
}

bool is_integer_text(std::string_view field) {
    if (!field.empty() && field[0] == '-') field.remove_prefix(1);
    if (field.empty() || (field[0] == '0' && field.size() > 1)) return false;
    for (const char c : field)
        if (!stepavg_fuzz::is_digit(c)) return false;
    return true;
}

// The shape of a "%lg" text: [-]digits[.digits][e(+|-)ddd], or 1.#INF.
bool is_mean_text(std::string_view field) {
    if (field == "1.#INF") return true;
    std::size_t i = field.starts_with('-') ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < field.size() && stepavg_fuzz::is_digit(field[i])) ++i;
        return i - start;
    };
    if (digits() == 0) return false;
    if (i < field.size() && field[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < field.size() && field[i] == 'e') {
        if (++i == field.size() || (field[i] != '+' && field[i] != '-')) return false;
        ++i;
        if (digits() != 3) return false;
    }
    return i == field.size();
}

// The result of a run that ended with the ready line, held against the input it read.
void check_normal_end(std::string_view input, const std::vector<std::string>& arguments, std::string_view console,
                      std::string_view result) {
    const std::string& in_name = arguments[0];
    const std::vector<std::string> pieces = stepavg_fuzz::line_pieces(stepavg_fuzz::text_mode_view(input));
    std::size_t first_data_row = 0;
    while (first_data_row < pieces.size() && !stepavg_fuzz::reference_scan_number(pieces[first_data_row]).stored)
        ++first_data_row;
    expect(first_data_row < pieces.size(), "ready, but the input holds no data row");

    std::int64_t header_rows = arguments.size() >= 4 ? stepavg_fuzz::reference_count_argument(arguments[3]) : -1;
    if (header_rows < 0) header_rows = static_cast<std::int64_t>(first_data_row);

    // The console: banner, "0 headrows.." for no header rows, the columns line, the dots, ready.
    std::string_view rest = console.substr(banner.size());
    const bool headrows_line = rest.starts_with(no_header_rows);
    expect(headrows_line == (header_rows == 0), "headrows line shown for a count other than 0, or missing");
    if (headrows_line) rest.remove_prefix(no_header_rows.size());
    const stepavg_fuzz::reference_integer count_read = stepavg_fuzz::reference_scan_integer(rest);
    expect(count_read.stored && !stepavg_fuzz::is_white(rest[0]), "no column count on the console");
    expect(rest.substr(count_read.consumed).starts_with(" columns "), "no columns line");
    const std::int32_t columns = count_read.value;
    if (arguments.size() == 5)
        expect(columns == stepavg_fuzz::reference_count_argument(arguments[4]), "not the given column count");
    const std::size_t dots_end = console.size() - ready.size();
    std::size_t dots_begin = dots_end;
    while (console[dots_begin - 1] == '.') --dots_begin;
    expect(console.substr(0, dots_begin).ends_with("\r\n"), "the dots do not follow a line end");
    const std::size_t dots = dots_end - dots_begin;

    // The header rows: the first header_rows line reads (fewer when the input has fewer
    // lines), the first behind the title.
    const auto copied =
        static_cast<std::size_t>(std::min<std::int64_t>(header_rows, static_cast<std::int64_t>(pieces.size())));
    std::string header;
    if (copied > 0) {
        constexpr auto title_start = "mean values ("sv;
        constexpr auto title_middle = " intervals) from "sv;
        expect(result.starts_with(title_start), "no title");
        const std::size_t count_end = result.find(title_middle);
        expect(count_end != std::string_view::npos, "title without interval count");
        header = std::string(result.substr(0, count_end)) + std::string(title_middle) + in_name + " : ";
        for (std::size_t i = 0; i < copied; ++i) header += pieces[i];
        header = to_crlf(header);
    }
    expect(result.starts_with(header), "header rows not copied as read");

    // The records: one line per dot, then the closing record; all of the same width.
    std::string_view records = result.substr(header.size());
    expect(ends_with(records, "\r\n"), "the result does not end with a line end");
    records.remove_suffix(2);
    const std::vector<std::string_view> lines = split(records, "\r\n");
    expect(lines.size() == dots + 1, "records after the header rows are not one per dot plus the closing record");
    const std::size_t fields_per_record = 4 + static_cast<std::size_t>(std::max(columns, 0));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool closing = i + 1 == lines.size();
        const std::vector<std::string_view> fields = split(lines[i], "\t");
        expect(fields.size() == fields_per_record, "a record of the wrong width");
        for (std::size_t k = 0; k < 4; ++k) {
            expect(is_integer_text(fields[k]), "a date field that is no integer");
            if (closing) expect(fields[k] == "0", "the closing record is not dated 0 0 0 0");
        }
        for (std::size_t k = 4; k < fields.size(); ++k) {
            const bool marker = fields[k] == (closing ? "0" : "-9999");
            expect(marker || is_mean_text(fields[k]), "a column field that is no mean");
        }
    }
}

enum class result_place { own_file, folder_file, unknown };

struct run_outcome {
    int exit_code = -1;
    std::string console;
    std::string errors;
    std::optional<std::string> result;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    harness_files& own = files();
    const std::size_t argument_count = data[0] % 7u;
    const unsigned in_choice = data[1] & 3u;
    const unsigned out_choice = (data[1] >> 2) & 3u;
    const unsigned in_odd_name = data[2] & 7u;
    const unsigned out_odd_name = (data[2] >> 3) & 7u;
    byte_reader reader{std::string_view(reinterpret_cast<const char*>(data + 3), size - 3)};

    std::optional<std::string> input;  // what the run reads from the in-file, when known
    std::string in_name = own.in_name;
    std::string created_in_file;
    if (in_choice == 2) {
        const std::string entry = folder_entry(reader.next_text());
        in_name = own.folder + "/" + entry;
        if (is_plain_entry(entry)) created_in_file = in_name;
    } else if (in_choice == 3) {
        const std::string odd_names[] = {own.folder,
                                         own.folder + "/missing/in",
                                         own.out_name,
                                         own.folder + "/" + std::string(300, 'a'),
                                         std::string(5000, 'b'),
                                         "",
                                         "/dev/null",
                                         own.link_to_in_file};
        in_name = odd_names[in_odd_name];
        if (in_name == own.out_name || in_name == "/dev/null") input = "";
    }

    result_place place = result_place::own_file;
    std::string out_name = own.out_name;
    if (out_choice == 2) {
        out_name = own.folder + "/o" + folder_entry(reader.next_text());
        // An in-file named "o..." may be the out-file too: then the run refuses, and what the
        // file holds is the input, not a result.
        place = out_name == in_name ? result_place::unknown : result_place::folder_file;
    } else if (out_choice == 3) {
        const std::string odd_names[] = {own.folder,
                                         own.folder + "/missing/out",
                                         in_name,
                                         own.link_to_in_file,
                                         std::string(5000, 'c'),
                                         "",
                                         "/dev/full",
                                         "/dev/null"};
        out_name = odd_names[out_odd_name];
        place = result_place::unknown;
    }

    std::vector<std::string> arguments = {in_name, out_name};
    while (arguments.size() < argument_count) arguments.push_back(positional(reader.next_text()));
    arguments.resize(argument_count);
    if (arguments.size() == 5) {
        const std::int32_t columns = stepavg_fuzz::reference_count_argument(arguments[4]);
        if (columns > largest_given_column_count)
            arguments[4] = std::to_string(columns % (largest_given_column_count + 1));
    }
    const std::string_view content = reader.data;

    empty_file(own.console);
    empty_file(own.out_file);
    empty_file(own.in_file);
    write_all(own.in_file, content);
    if (!created_in_file.empty()) {
        const int fd = ::open(created_in_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            write_all(fd, content);
            ::close(fd);
        }
    }
    const bool own_input = in_name == own.in_name || in_name == own.link_to_in_file;
    if (!input && (own_input || in_name == created_in_file)) input = std::string(content);

    const auto run = [&](bool strict) {
        empty_file(own.console);
        empty_file(own.errors);
        empty_file(own.out_file);
        std::vector<const char*> argument_texts;
        if (strict) argument_texts.push_back("--strict");
        for (const std::string& argument : arguments) argument_texts.push_back(argument.c_str());
        run_outcome outcome;
        outcome.exit_code = stepavg::run_stepavg(argument_texts, {own.errors, own.console, own.errors});
        outcome.console = read_all(own.console);
        outcome.errors = read_all(own.errors);
        if (place == result_place::own_file) {
            outcome.result = read_all(own.out_file);
        } else if (place == result_place::folder_file) {
            const int fd = ::open(out_name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                struct stat status {};
                if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) outcome.result = read_all(fd);
                ::close(fd);
                ::unlink(out_name.c_str());
            }
        }
        return outcome;
    };
    const run_outcome plain = run(false);
    if ((data[1] & 16u) != 0) {
        const run_outcome strict = run(true);
        expect(strict.console == plain.console, "--strict changed the console");
        expect(strict.result == plain.result, "--strict changed the result");
        expect(strict.exit_code == plain.exit_code || (plain.exit_code == 0 && strict.exit_code == 4),
               "--strict changed the exit code");
        expect(strict.exit_code != 4 || !strict.errors.empty(), "--strict ended with 4 and reported nothing");
        expect_crlf_only(strict.errors, "a bare LF on standard error");
        for (std::string_view rest = strict.errors; !rest.empty();) {
            expect(rest.starts_with("stepavg: "), "a line on standard error without the program's name");
            rest.remove_prefix(std::min(rest.size(), rest.find('\n') + 1));
        }
    }
    if (!created_in_file.empty()) ::unlink(created_in_file.c_str());
    // Without --strict, standard error holds warnings where a run may give them (blocks by the
    // calendar warn of what --strict reports; a compressed in-file of what its format shows) and
    // the reason of an error, after which the run ends with exit code 2.
    const bool calendar_blocks = arguments.size() >= 3 && stepavg::calendar_word(arguments[2]).has_value();
    const bool compressed = input && stepavg::format_of(std::span<const char>(input->data(), input->size())) !=
                                         stepavg::compressed_format::none;
    expect_crlf_only(plain.errors, "a bare LF on standard error");
    for (std::string_view rest = plain.errors; !rest.empty();) {
        expect(rest.starts_with("stepavg: "), "a line on standard error without the program's name");
        if (rest.starts_with("stepavg: warning: "))
            expect(calendar_blocks || compressed, "a warning on standard error without --strict");
        else expect(plain.exit_code == 2, "something on standard error without --strict but an error's reason");
        rest.remove_prefix(std::min(rest.size(), rest.find('\n') + 1));
    }
    const int exit_code = plain.exit_code;
    const std::string& console = plain.console;
    const std::optional<std::string>& result = plain.result;

    expect(exit_code >= 0 && exit_code <= 3, "an exit code that the program does not have");
    expect(console.starts_with(banner), "no banner");
    expect_crlf_only(console, "a bare LF on the console");
    if (result) expect_crlf_only(*result, "a bare LF in the result");

    if (argument_count < 3) {
        expect(exit_code == 1 && console == std::string(banner) + std::string(usage), "too few arguments: no usage");
        return 0;
    }
    const bool result_empty = !result || result->empty();
    if (console.ends_with(interval_count_too_small))
        expect(exit_code == 0 && result_empty, "rejected interval count: exit code or result not empty");
    if (console.ends_with(no_data_row)) {
        expect(exit_code == 1 && result_empty, "no data row: exit code or result not empty");
        // The bytes of a compressed in-file are not its text: a skippable frame may hold digits.
        if (input && !compressed)
            for (const std::string& piece : stepavg_fuzz::line_pieces(stepavg_fuzz::text_mode_view(*input)))
                expect(!stepavg_fuzz::reference_scan_number(piece).stored, "no data row reported, but there is one");
    }
    if (exit_code == 1) expect(console.ends_with(no_data_row), "exit code 1 without its message");

    if (exit_code == 0 && console.ends_with("ready..\r\n")) {
        expect(console.ends_with(ready), "the ready line does not follow a line end");
        // The reference knows blocks of rows of a text: blocks by the calendar, and an in-file
        // that begins with a compressed format's magic number, have tests of their own.
        if (input && result && !calendar_blocks && !compressed) check_normal_end(*input, arguments, console, *result);
    }
    return 0;
}
