#pragma once

namespace stepavg::platform {

// Sets up the standard streams once, before anything is read or written: they carry bytes
// unchanged (no line-end translation on Windows, where the C runtime would turn LF into
// CR LF and stop reading at 0x1A), and a Windows console shows the UTF-8 text as such.
void prepare_standard_streams();

// True when `fd` is a terminal or a console, where every text must show at once.
bool is_console(int fd);

}  // namespace stepavg::platform
