// Runs a command and writes its peak resident set size in kilobytes to a file, for the
// benchmark script on machines without /usr/bin/time (it stands for `time -f %M -o FILE`).
//
//   peak_rss RESULT-FILE COMMAND [ARGUMENTS...]
//
// Exits with the command's exit code, or 128 + the signal number when a signal ended it,
// or 127 when the command cannot be started.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: peak_rss RESULT-FILE COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "peak_rss: fork: %s\n", std::strerror(errno));
        return 127;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "peak_rss: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "peak_rss: waitpid: %s\n", std::strerror(errno));
            return 127;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr || std::fprintf(result, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(result) != 0) {
        std::fprintf(stderr, "peak_rss: cannot write %s\n", argv[1]);
        return 127;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
