/*
 * Makes scratch files and pipes from the Windows API and the C runtime, in binary mode so that
 * bytes pass unchanged, and offers no terminal.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "support/scratch_files.hpp"

namespace stepavg::testing {

file_descriptor empty_scratch_file() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    // With 0 as its number, GetTempFileNameW creates the file itself, so `_wopen` needs no
    // `_O_CREAT`.
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"sta", 0, name) == 0) return {};
    // Removed by the system when it is closed.
    return file_descriptor(
        ::_wopen(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE));
}

pipe_ends new_pipe() {
    int ends[2] = {-1, -1};
    if (::_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) return {};
    return {file_descriptor(ends[0]), file_descriptor(ends[1])};
}

file_descriptor terminal_that_fails_after(const std::string&) { return {}; }

}  // namespace stepavg::testing
