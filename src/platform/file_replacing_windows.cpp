#include "platform/file_replacing.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16_text.hpp"

namespace stepavg::platform {

namespace {

// Other runs into the same folder, or new files that a killed run left, may hold a name.
constexpr int most_names_tried = 100;
// The longest name in a folder, in UTF-16 units, and what a later attempt adds ("-99-empty").
constexpr std::size_t longest_name = 255;
constexpr std::size_t longest_attempt_suffix = 9;
constexpr DWORD moved_whole = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The folder part of a name, with its last separator: empty for a name in the working folder.
std::string folder_of(const std::string& name) {
    const std::size_t separator = name.find_last_of("/\\:");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

void set_errno_from_system() {
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO;
    }
}

// A new file, shared for deletion: the way back of an early end may remove or move it while
// it is still open.
HANDLE create_new(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// "\\?\C:\data\daily.txt" as "C:\data\daily.txt"; a network name keeps its long form.
std::string without_long_prefix(std::string name) {
    constexpr std::string_view long_prefix = "\\\\?\\";
    constexpr std::string_view network = "\\\\?\\UNC\\";
    if (name.compare(0, network.size(), network) == 0) return name;
    if (name.compare(0, long_prefix.size(), long_prefix) == 0) name.erase(0, long_prefix.size());
    return name;
}

// The first of `stem`, `stem-1`, `stem-2`, ... that names no file yet, created; an invalid
// handle with the reason in errno.
HANDLE create_first_free(const std::string& stem, std::string& name) {
    for (int attempt = 0; attempt < most_names_tried; ++attempt) {
        name = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        const HANDLE file = create_new(utf16_from_utf8(name));
        if (file != INVALID_HANDLE_VALUE) return file;
        set_errno_from_system();
        if (errno != EEXIST) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string final_name_of(const std::string& name) {
    const std::wstring wide = utf16_from_utf8(name);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
    const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return name;
    std::vector<wchar_t> final_name(MAX_PATH);
    DWORD length = ::GetFinalPathNameByHandleW(file, final_name.data(), static_cast<DWORD>(final_name.size()), 0);
    if (length >= final_name.size()) {
        final_name.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, final_name.data(), static_cast<DWORD>(final_name.size()), 0);
    }
    ::CloseHandle(file);
    if (length == 0 || length >= final_name.size()) return name;
    return without_long_prefix(utf8_from_utf16(final_name.data()));
}

int create_file_beside(const std::string& out_file, const std::optional<std::uint32_t>&, replacement_names& names) {
    // The folder's own rights are the new file's: Windows has no permission bits to carry over.
    const std::string folder = folder_of(out_file);
    const std::string base = out_file.substr(folder.size());
    if (base.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Refused before anything is written: the move at the end could never name it.
    if (utf16_from_utf8(base).size() > longest_name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const std::string tag = ".stepavg-" + std::to_string(::GetCurrentProcessId());
    // An out-file's name as long as a name may be: the new file's leaves it out. The systems
    // do not agree on the error of a name too long, so it is not waited for.
    const std::string named = "." + base + tag;
    const bool fits = utf16_from_utf8(named).size() + longest_attempt_suffix <= longest_name;
    const HANDLE file = create_first_free(folder + (fits ? named : tag), names.new_file);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        ::CloseHandle(file);
        ::DeleteFileW(utf16_from_utf8(names.new_file).c_str());
        errno = EMFILE;
        return -1;
    }
    names.empty_file = names.new_file + "-empty";
    return fd;
}

bool flush_to_storage(int fd) {
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file) != 0;
}

bool move_over(const std::string& from, const std::string& to) {
    if (::MoveFileExW(utf16_from_utf8(from).c_str(), utf16_from_utf8(to).c_str(), moved_whole) != 0) return true;
    set_errno_from_system();
    return false;
}

// The console's handler runs on a thread of its own, where the names may be widened.
void leave_result_empty(const result_in_progress& result) {
    if (result.new_file == nullptr) {
        if (result.fd >= 0) static_cast<void>(::_chsize_s(result.fd, 0));
        return;
    }
    const std::wstring new_file = utf16_from_utf8(result.new_file);
    const std::wstring empty_file = utf16_from_utf8(result.empty_file);
    const std::wstring out_file = utf16_from_utf8(result.out_file);
    const HANDLE empty = create_new(empty_file);
    if (empty != INVALID_HANDLE_VALUE) {
        ::CloseHandle(empty);
        if (::MoveFileExW(empty_file.c_str(), out_file.c_str(), moved_whole) != 0) {
            ::DeleteFileW(new_file.c_str());
            return;
        }
        ::DeleteFileW(empty_file.c_str());
    }
    if (result.fd >= 0 && ::_chsize_s(result.fd, 0) == 0 &&
        ::MoveFileExW(new_file.c_str(), out_file.c_str(), moved_whole) != 0)
        return;
    ::DeleteFileW(new_file.c_str());
}

}  // namespace stepavg::platform
