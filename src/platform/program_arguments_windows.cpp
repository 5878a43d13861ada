#include "platform/program_arguments.hpp"

// <shellapi.h> needs the declarations of <windows.h> before it.
#include <windows.h>

#include <shellapi.h>

#include "platform/utf16_text.hpp"

namespace stepavg::platform {

// The narrow arguments that the C runtime hands to main are in the ANSI code page, where a
// name with characters outside it has lost them already: the wide command line has them all.
program_arguments::program_arguments(int argc, char* argv[]) {
    int count = 0;
    wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 1; i < count; ++i) texts_.push_back(utf8_from_utf16(wide[i]));
        ::LocalFree(wide);
    } else {
        // Only when its copy cannot be allocated: the run goes on with the C runtime's
        // arguments, whole for every name in the ANSI code page, rather than with none, which
        // would end it with the usage text as if nothing had been given.
        for (int i = 1; i < argc; ++i) texts_.emplace_back(argv[i]);
    }
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
}

}  // namespace stepavg::platform
