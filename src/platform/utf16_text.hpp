#pragma once

#include <string>

namespace stepavg::platform {

// UTF-8, the program's own text, to and from the UTF-16 of the Windows wide-character calls.
std::wstring utf16_from_utf8(const std::string& text);
std::string utf8_from_utf16(const wchar_t* text);

}  // namespace stepavg::platform
