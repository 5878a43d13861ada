/*
 * Converts in two calls each way: the first, given no output buffer, only measures, and the second
 * fills a string of that length.
 */
#include "platform/utf16_text.hpp"

#include <windows.h>

#include <cwchar>

namespace stepavg::platform {

std::wstring utf16_from_utf8(const std::string& text) {
    // The system call fails on a length of zero, so empty text returns before it.
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8_from_utf16(const wchar_t* text) {
    // Leaves out the terminating zero, so the measured length has none either.
    const auto wide_length = static_cast<int>(std::wcslen(text));
    if (wide_length == 0) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, wide_length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, wide_length, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace stepavg::platform
