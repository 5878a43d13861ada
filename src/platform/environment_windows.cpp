#include "platform/environment.hpp"

#include <windows.h>

#include "platform/utf16_text.hpp"

namespace stepavg::platform {

std::optional<std::string> environment_value(const char* name) {
    const std::wstring wide_name = utf16_from_utf8(name);
    // The first call tells the room that the value needs, its closing zero included; the
    // value may change in between, so the second call's own length is checked again.
    const DWORD room = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (room <= 1) return std::nullopt;
    std::wstring value(room, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), room);
    if (length == 0 || length >= room) return std::nullopt;
    value.resize(length);
    return utf8_from_utf16(value.c_str());
}

}  // namespace stepavg::platform
