#include "platform/program_arguments.hpp"

#include <windows.h>
#include <shellapi.h>

#include "platform/utf16_text.hpp"

namespace stepavg::platform {

// The narrow arguments that the C runtime hands to main are in the ANSI code page, where a
// name with characters outside it has lost them already: the wide command line has them all.
program_arguments::program_arguments(int, char*[]) {
    int count = 0;
    wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return;
    for (int i = 1; i < count; ++i) texts_.push_back(utf8_from_utf16(wide[i]));
    ::LocalFree(wide);
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
}

}  // namespace stepavg::platform
