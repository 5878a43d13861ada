// Support for the tests that run the real stepavg binary (this build's, or the
// one that STEPAVG_TEST_COMMAND names, see command_under_test): a fresh temporary
// folder per test, big inputs written in chunks (the test process stays
// small, so the child's peak memory reflects the program alone), a runner
// that starts the binary with fork/execv (no shell), so that every argument
// reaches the program byte for byte, under a time bound and, when asked, an
// address-space limit, and a second process that feeds a pipe or a FIFO.
#pragma once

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
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef STEPAVG_BINARY
#error "STEPAVG_BINARY must name the stepavg executable"
#endif

namespace stepavg_test {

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
        pattern += "/stepavg_test_XXXXXX";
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
    void write_repeated(const std::string& name, const std::string& head, const std::string& unit, std::size_t count,
                        const std::string& tail) const {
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

    // The bytes of a file, or nothing when no such file exists.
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

    // True when the name exists in any form (also a dangling link).
    bool exists(const std::string& name) const {
        struct stat info {};
        return ::lstat((path_ / name).c_str(), &info) == 0;
    }

    // The names in the folder, sorted.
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

// The command that starts the program under test: the words of the environment
// variable STEPAVG_TEST_COMMAND when it is set, separated by blanks (a program
// named without a folder is looked up on PATH), otherwise this build's binary.
// So one suite checks every build, a foreign one under its emulator:
//   STEPAVG_TEST_COMMAND="wine $PWD/build-windows/stepavg.exe" ctest -R 'e2e|hostile'
inline std::vector<std::string> command_under_test() {
    const char* const setting = std::getenv("STEPAVG_TEST_COMMAND");
    if (setting == nullptr || *setting == '\0') {
        return {STEPAVG_BINARY};
    }
    std::vector<std::string> words;
    const std::string text = setting;
    for (std::size_t from = text.find_first_not_of(' '); from != std::string::npos;
         from = text.find_first_not_of(' ', from)) {
        const std::size_t to = std::min(text.find(' ', from), text.size());
        words.push_back(text.substr(from, to - from));
        from = to;
    }
    return words;
}

// True when the program under test runs under a launcher such as an emulator:
// its process is the emulator's, which takes time and memory of its own.
inline bool program_runs_under_a_launcher() { return command_under_test().size() > 1; }

// True when the program under test is a Windows program (its file begins with
// the "MZ" of the Windows executable format), run under Wine: the file names
// that Windows cannot hold and the POSIX ways of handing it a file are out of reach.
inline bool program_is_for_windows() {
    std::ifstream program(command_under_test().back(), std::ios::binary);
    char magic[2] = {};
    return program.read(magic, sizeof magic) && magic[0] == 'M' && magic[1] == 'Z';
}

// True when Windows can hold `name` as a file name: valid UTF-8 (names are
// UTF-16 there), no control character, none of < > : " \ | ? *.
inline bool windows_can_name_a_file(const std::string& name) {
    std::size_t continuation_bytes = 0;
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (continuation_bytes > 0) {
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            --continuation_bytes;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            continuation_bytes = 3;
        } else if (byte >= 0xE0) {
            continuation_bytes = byte <= 0xEF ? 2 : 99;
        } else if (byte >= 0xC2) {
            continuation_bytes = 1;
        } else if (byte >= 0x80 || byte < 0x20 || std::string_view("<>:\"\\|?*").find(ch) != std::string_view::npos) {
            return false;
        }
    }
    return continuation_bytes == 0;
}

// How many times longer a run may take under a launcher: an emulator runs
// the program several times slower than the processor itself.
inline constexpr int launcher_slowdown = 10;

// A descriptor of the test process handed to the program under a fixed number.
struct inherited_fd {
    int parent_fd;
    int child_fd;  // 10 or more
};

struct run_options {
    std::optional<inherited_fd> inherited;      // open in the child, e.g. for /dev/fd/N
    std::optional<std::string> standard_input;  // fed through a pipe; else /dev/null
    std::optional<rlim_t> file_size;            // RLIMIT_FSIZE of the child
    // With a file size: the child starts with SIGXFSZ ignored, or else at its default
    // disposition, as a user's shell leaves it (the program must then ignore it itself).
    bool file_size_signal_ignored = true;
    std::chrono::milliseconds timeout{60000};  // then the child is killed and the run marked
    std::optional<rlim_t> address_space;       // RLIMIT_AS of the child, in bytes
    // Asked every few milliseconds while the child runs: once it holds, the child is sent
    // `interrupt_signal` (SIGINT: as a user's Ctrl-C sends it).
    std::function<bool()> interrupt_when;
    int interrupt_signal = SIGINT;
};

struct run_result {
    std::string out;     // every byte written to standard output
    std::string err;     // every byte written to standard error
    int exit_code = -1;  // exit code, or 128 + signal number
    bool timed_out = false;
    long peak_rss_kib = 0;  // ru_maxrss of the child
};

// A child process that writes bytes into a pipe or a FIFO and then ends.
// The object ends the child (if it still runs) and reaps it when it goes.
class background_writer {
public:
    // Writes into `write_fd`; `other_fd` (the read end, or -1) is closed in the child.
    background_writer(int write_fd, int other_fd, const std::string& bytes) {
        start([write_fd, other_fd, &bytes] {
            if (other_fd >= 0) {
                ::close(other_fd);
            }
            return write_all(write_fd, bytes);
        });
    }
    // Opens the FIFO at `fifo` for writing (this waits for a reader) and writes; with
    // `held_open`, the FIFO stays open, without more bytes, until the object goes.
    background_writer(const std::filesystem::path& fifo, const std::string& bytes, bool held_open = false) {
        const std::string name = fifo.string();
        start([&name, &bytes, held_open] {
            const int fd = ::open(name.c_str(), O_WRONLY);
            if (fd < 0 || !write_all(fd, bytes, !held_open)) {
                return false;
            }
            while (held_open) {
                ::pause();
            }
            return true;
        });
    }
    ~background_writer() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    background_writer(const background_writer&) = delete;
    background_writer& operator=(const background_writer&) = delete;

private:
    template <class Body>
    void start(Body body) {
        pid_ = ::fork();
        if (pid_ < 0) {
            fail_system("fork");
        }
        if (pid_ == 0) {
            ::_exit(body() ? 0 : 1);
        }
    }
    static bool write_all(int fd, const std::string& bytes, bool then_close = true) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        return !then_close || ::close(fd) == 0;
    }

    pid_t pid_ = -1;
};

// Runs the stepavg binary in `cwd` with `args` (program name not included).
// Standard input is /dev/null; standard output and standard error are
// captured. A run that outlives the time bound is killed and marked.
inline run_result run_stepavg(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                              const run_options& options = {}) {
    // Everything the child needs is prepared before fork.
    std::vector<std::string> storage = command_under_test();
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& text : storage) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const std::string directory = cwd.string();
    const std::optional<inherited_fd> extra = options.inherited;
    const std::optional<rlim_t> address_space = options.address_space;
    const std::chrono::milliseconds timeout =
        options.timeout * (program_runs_under_a_launcher() ? launcher_slowdown : 1);
    // A second bound inside the child, should the parent's be missed.
    const auto alarm_seconds = static_cast<unsigned>(timeout.count() / 1000 + 10);

    // The feeder of standard input is started first, so that it holds no end of the
    // pipes that the run's output comes through.
    std::optional<background_writer> feeder;
    int fed_input = -1;
    if (options.standard_input) {
        int in_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
            fail_system("pipe2");
        }
        feeder.emplace(in_pipe[1], in_pipe[0], *options.standard_input);
        ::close(in_pipe[1]);
        fed_input = in_pipe[0];
    }
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        fail_system("pipe2");
    }
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) {
        fail_system("open /dev/null");
    }
    const int input_fd = fed_input >= 0 ? fed_input : null_fd;
    const std::optional<rlim_t> file_size = options.file_size;
    const auto file_size_signal = options.file_size_signal_ignored ? SIG_IGN : SIG_DFL;
    // A shell starts the program it runs in the foreground with the signal at its default,
    // whatever the tests were started with (a job in the background of a script has SIGINT
    // ignored).
    const int interrupt_signal = options.interrupt_when ? options.interrupt_signal : 0;

    const pid_t pid = ::fork();
    if (pid < 0) {
        fail_system("fork");
    }
    if (pid == 0) {
        if (::dup2(input_fd, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) {
            ::_exit(125);
        }
        if (extra) {
            if (extra->parent_fd == extra->child_fd) {
                const int flags = ::fcntl(extra->child_fd, F_GETFD);
                if (flags < 0 || ::fcntl(extra->child_fd, F_SETFD, flags & ~FD_CLOEXEC) < 0) {
                    ::_exit(125);
                }
            } else if (::dup2(extra->parent_fd, extra->child_fd) < 0) {
                ::_exit(125);
            }
        }
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        if (address_space) {
            const rlimit limit{*address_space, *address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(124);
            }
        }
        if (file_size) {
            const rlimit limit{*file_size, *file_size};
            if (::signal(SIGXFSZ, file_size_signal) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(124);
            }
        }
        if (interrupt_signal != 0 && ::signal(interrupt_signal, SIG_DFL) == SIG_ERR) {
            ::_exit(124);
        }
        ::alarm(alarm_seconds);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    ::close(null_fd);
    if (input_fd != null_fd) {
        ::close(input_fd);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    run_result result;
    bool interrupted = false;
    constexpr int interrupt_check_ms = 10;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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
        int wait_ms = result.timed_out ? 1000 : static_cast<int>(left.count());
        if (options.interrupt_when && !interrupted) {
            wait_ms = std::min(wait_ms, interrupt_check_ms);
            if (options.interrupt_when()) {
                ::kill(pid, options.interrupt_signal);
                interrupted = true;
            }
        }
        const int ready_count = ::poll(fds, 2, wait_ms);
        if (ready_count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_system("poll");
        }
        if (ready_count == 0 && result.timed_out) {
            break;  // killed, yet something still holds the pipes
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

}  // namespace stepavg_test
