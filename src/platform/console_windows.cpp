#include "platform/console.hpp"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>

namespace stepavg::platform {

namespace {

UINT code_page_before = 0;

void restore_console_code_page() { ::SetConsoleOutputCP(code_page_before); }

}  // namespace

void prepare_standard_streams() {
    for (const int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
    if (is_console(1)) {
        // The console is shared with the shell that started the program: its code page goes
        // back as it was when the program ends.
        code_page_before = ::GetConsoleOutputCP();
        if (::SetConsoleOutputCP(CP_UTF8) != 0) std::atexit(restore_console_code_page);
    }
}

bool is_console(int fd) {
    // _isatty() is true for every character device, the NUL device among them: only a console
    // has a console mode.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
           ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace stepavg::platform
