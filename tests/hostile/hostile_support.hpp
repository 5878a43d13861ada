// Support for the hostile-input tests: a fresh temporary folder per test,
// big inputs written in chunks (the test process stays small, so the child's
// peak memory reflects the program alone), and a runner that starts the real
// stepavg binary with fork/execv (no shell), under a time bound and, when
// asked, an address-space limit, and reports the child's peak memory.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#ifndef STEPAVG_BINARY
#error "STEPAVG_BINARY must name the stepavg executable"
#endif

namespace stepavg_hostile {

inline const std::string banner = "averaging data in Hydrova-input or -output files over <n> intervals\r\n";
inline const std::string no_data_row =
    "no valid row found for analyzing columns (the first row which is beginning with a number)\r\n";
inline const std::string zero_headrows = "0 headrows..\r\n\r\n";
inline const std::string ready = "\r\nready..\r\n";

inline std::string columns_line(long long count, const std::string& rest = "") {
    return std::to_string(count) + " columns " + rest + "\r\n";
}

[[noreturn]] inline void fail_system(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A folder made with mkdtemp under $TMPDIR (or /tmp), removed with all its
// content when the object goes.
class temp_dir {
public:
    temp_dir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (base != nullptr && *base != '\0') ? std::string(base) : std::string("/tmp");
        pattern += "/stepavg_hostile_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            fail_system("mkdtemp");
        }
        path_ = buffer.data();
    }
    ~temp_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            throw std::runtime_error("cannot write test file " + name);
        }
    }

    // Writes `head`, then `unit` `count` times, then `tail`, in chunks of
    // about a megabyte.
    void write_repeated(const std::string& name, const std::string& head, const std::string& unit,
                        std::size_t count, const std::string& tail) const {
        std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
        file.write(head.data(), static_cast<std::streamsize>(head.size()));
        const std::size_t per_chunk = std::max<std::size_t>(1, (1U << 20) / std::max<std::size_t>(1, unit.size()));
        std::string chunk;
        for (std::size_t i = 0; i < per_chunk; ++i) {
            chunk += unit;
        }
        std::size_t left = count;
        while (left > 0) {
            const std::size_t units = std::min(left, per_chunk);
            file.write(chunk.data(), static_cast<std::streamsize>(units * unit.size()));
            left -= units;
        }
        file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        if (!file) {
            throw std::runtime_error("cannot write test file " + name);
        }
    }

    // The bytes of a small file, or nothing when no such file exists.
    std::optional<std::string> read(const std::string& name) const {
        std::ifstream file(path_ / name, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::uintmax_t size(const std::string& name) const { return std::filesystem::file_size(path_ / name); }

    // `length` bytes from `offset` (fewer at the end of the file).
    std::string read_range(const std::string& name, std::uintmax_t offset, std::size_t length) const {
        std::ifstream file(path_ / name, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(offset));
        std::string bytes(length, '\0');
        file.read(bytes.data(), static_cast<std::streamsize>(length));
        bytes.resize(static_cast<std::size_t>(file.gcount()));
        return bytes;
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

struct run_limits {
    std::chrono::milliseconds timeout{20000};
    std::optional<rlim_t> address_space;  // RLIMIT_AS of the child, in bytes
};

struct run_result {
    std::string out;       // every byte written to standard output
    std::string err;       // every byte written to standard error
    int exit_code = -1;    // exit code, or 128 + signal number
    bool timed_out = false;
    long peak_rss_kib = 0;  // ru_maxrss of the child
};

// Runs the stepavg binary in `cwd` with `args` (program name not included).
// Standard input is /dev/null; standard output and standard error are
// captured. A run that outlives the time bound is killed and marked.
inline run_result run_stepavg(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                              const run_limits& limits = {}) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.emplace_back(STEPAVG_BINARY);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& text : storage) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const std::string directory = cwd.string();
    // A second bound inside the child, should the parent's be missed.
    const auto alarm_seconds = static_cast<unsigned>(limits.timeout.count() / 1000 + 10);

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        fail_system("pipe2");
    }
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) {
        fail_system("open /dev/null");
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        fail_system("fork");
    }
    if (pid == 0) {
        if (::dup2(null_fd, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) {
            ::_exit(125);
        }
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        if (limits.address_space) {
            const rlimit limit{*limits.address_space, *limits.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(124);
            }
        }
        ::alarm(alarm_seconds);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    ::close(null_fd);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    run_result result;
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    std::vector<char> chunk(65536);
    while (open_count > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !result.timed_out) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        const int wait_ms = result.timed_out ? 1000 : static_cast<int>(left.count());
        const int ready_count = ::poll(fds, 2, wait_ms);
        if (ready_count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_system("poll");
        }
        if (ready_count == 0 && result.timed_out) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (got > 0) {
                sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& entry : fds) {
        if (entry.fd >= 0) {
            ::close(entry.fd);
        }
    }

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fail_system("wait4");
        }
    }
    result.peak_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exit_code = 128 + WTERMSIG(status);
    }
    return result;
}

// Runs the binary in `dir`; every run must end by itself, in time, and write
// nothing to standard error.
inline run_result checked_run(const temp_dir& dir, const std::vector<std::string>& args,
                              const run_limits& limits = {}) {
    run_result result = run_stepavg(dir.path(), args, limits);
    EXPECT_FALSE(result.timed_out) << "the run did not end within " << limits.timeout.count() << " ms";
    EXPECT_EQ(result.err, "");
    // Shown in the XML report, to see how far the memory bounds are.
    ::testing::Test::RecordProperty("peak_rss_kib", std::to_string(result.peak_rss_kib));
    return result;
}

inline constexpr long small_memory_kib = 64 * 1024;

// True when every LF in `bytes` is preceded by a CR.
inline ::testing::AssertionResult every_lf_after_cr(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            return ::testing::AssertionFailure() << "bare LF at byte " << i << " of " << bytes.size();
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

// True when the file holds `head`, then `unit` `count` times, then `tail`;
// compared in chunks, so that big results never sit whole in memory.
inline ::testing::AssertionResult file_is_repeated(const temp_dir& dir, const std::string& name,
                                                   const std::string& head, const std::string& unit,
                                                   std::size_t count, const std::string& tail) {
    const std::uintmax_t expected_size = head.size() + unit.size() * count + tail.size();
    const std::uintmax_t actual_size = dir.size(name);
    if (actual_size != expected_size) {
        return ::testing::AssertionFailure() << name << " holds " << actual_size << " bytes, expected "
                                             << expected_size << "; it ends with "
                                             << ::testing::PrintToString(dir.read_range(
                                                    name, actual_size - std::min<std::uintmax_t>(actual_size, 60), 60));
    }
    std::ifstream file(dir / name, std::ios::binary);
    std::string piece;
    const auto expect_next = [&](const std::string& wanted, std::uintmax_t offset) {
        piece.resize(wanted.size());
        file.read(piece.data(), static_cast<std::streamsize>(wanted.size()));
        if (piece != wanted) {
            return ::testing::AssertionFailure()
                   << name << " differs in the " << wanted.size() << " bytes from offset " << offset << ": "
                   << ::testing::PrintToString(piece.substr(0, 80)) << " in place of "
                   << ::testing::PrintToString(wanted.substr(0, 80));
        }
        return ::testing::AssertionSuccess();
    };
    if (auto ok = expect_next(head, 0); !ok) {
        return ok;
    }
    const std::size_t per_chunk = std::max<std::size_t>(1, (1U << 20) / std::max<std::size_t>(1, unit.size()));
    std::string chunk;
    for (std::size_t i = 0; i < per_chunk; ++i) {
        chunk += unit;
    }
    std::uintmax_t offset = head.size();
    std::size_t left = count;
    while (left > 0) {
        const std::size_t units = std::min(left, per_chunk);
        if (auto ok = expect_next(units == per_chunk ? chunk : chunk.substr(0, units * unit.size()), offset); !ok) {
            return ok;
        }
        offset += units * unit.size();
        left -= units;
    }
    return expect_next(tail, offset);
}

// What every run on any input must show, whatever the input held: either the
// no-data-row end, or a normal end whose console text and result agree. With
// `header_rows_given_as_0`, every line of the result must be a record, and
// their number must match the dots.
inline void expect_consistent_run(const run_result& run, const std::string& result, bool header_rows_given_as_0) {
    EXPECT_TRUE(every_lf_after_cr(run.out)) << "on standard output";
    EXPECT_TRUE(every_lf_after_cr(result)) << "in the result file";
    if (run.exit_code == 1) {
        EXPECT_EQ(run.out, banner + no_data_row);
        EXPECT_EQ(result, "");
        return;
    }
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(run.out.substr(0, banner.size()), banner);
    ASSERT_GE(run.out.size(), banner.size() + ready.size());
    ASSERT_EQ(run.out.substr(run.out.size() - ready.size()), ready);
    std::string body = run.out.substr(banner.size(), run.out.size() - banner.size() - ready.size());
    if (header_rows_given_as_0) {
        ASSERT_EQ(body.substr(0, zero_headrows.size()), zero_headrows);
    }
    if (body.compare(0, zero_headrows.size(), zero_headrows) == 0) {
        body.erase(0, zero_headrows.size());
    }
    // The columns line, then the dots.
    std::size_t digits = body[0] == '-' ? 1 : 0;
    while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') {
        ++digits;
    }
    ASSERT_GT(digits, 0U) << ::testing::PrintToString(body.substr(0, 80));
    ASSERT_EQ(body.compare(digits, 9, " columns "), 0) << ::testing::PrintToString(body.substr(0, 80));
    const long columns = std::stol(body.substr(0, digits));
    std::size_t dots = 0;
    while (dots < body.size() && body[body.size() - 1 - dots] == '.') {
        ++dots;
    }
    ASSERT_GE(body.size(), dots + 1);
    ASSERT_EQ(body[body.size() - 1 - dots], '\n') << "the dots follow the columns line";
    const std::size_t fields_per_record = 4 + static_cast<std::size_t>(std::max(0L, columns));

    // The closing record: 0 0 0 0 and one field per column, last.
    ASSERT_GE(result.size(), 2U);
    ASSERT_EQ(result.substr(result.size() - 2), "\r\n");
    const std::size_t line_start = result.rfind("\r\n", result.size() - 3);
    const std::string last_line =
        result.substr(line_start == std::string::npos ? 0 : line_start + 2,
                      result.size() - 2 - (line_start == std::string::npos ? 0 : line_start + 2));
    const std::vector<std::string> last_fields = split(last_line, '\t');
    ASSERT_GE(last_fields.size(), fields_per_record) << ::testing::PrintToString(last_line.substr(0, 80));
    const std::size_t first = last_fields.size() - fields_per_record;
    // A header row without its line end may stand in front of the first 0.
    const std::string& first_zero = last_fields[first];
    EXPECT_TRUE(first_zero.size() >= 1 && first_zero.back() == '0' &&
                (first_zero.size() == 1 || !header_rows_given_as_0))
        << ::testing::PrintToString(last_line.substr(0, 80));
    EXPECT_EQ(last_fields[first + 1], "0");
    EXPECT_EQ(last_fields[first + 2], "0");
    EXPECT_EQ(last_fields[first + 3], "0");
    for (std::size_t k = first + 4; k < last_fields.size(); ++k) {
        EXPECT_FALSE(last_fields[k].empty()) << "field " << k << " of the closing record";
    }
    if (!header_rows_given_as_0) {
        return;
    }
    std::vector<std::string> lines = split(result.substr(0, result.size() - 2), '\n');
    EXPECT_EQ(lines.size(), dots + 1) << "one record per dot, then the closing record";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (i + 1 < lines.size()) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
        }
        const std::vector<std::string> fields = split(line, '\t');
        ASSERT_EQ(fields.size(), fields_per_record) << "record " << i << ": " << ::testing::PrintToString(line);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string& field = fields[k];
            const bool plausible =
                !field.empty() && field.find_first_not_of(k < 4 ? "-0123456789" : "-+.0123456789e#INF") ==
                                      std::string::npos;
            EXPECT_TRUE(plausible) << "record " << i << ", field " << k << ": " << ::testing::PrintToString(field);
        }
    }
}

// Expands each entry of a table into a readable test name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

}  // namespace stepavg_hostile
