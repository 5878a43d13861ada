#include "platform/file_opening.hpp"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/utf16_text.hpp"

namespace stepavg::platform {

namespace {

int open_wide(const std::string& name, int flags, int mode = 0) {
    const std::wstring wide_name = utf16_from_utf8(name);
    const int fd = ::_wopen(wide_name.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
    // Windows refuses to open a folder as a file with "access denied": the reason is that it
    // is a folder, as POSIX systems say.
    if (fd < 0 && errno == EACCES) {
        const DWORD attributes = ::GetFileAttributesW(wide_name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) errno = EISDIR;
    }
    return fd;
}

HANDLE system_handle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

int open_for_reading(const std::string& name) { return open_wide(name, _O_RDONLY); }

int open_existing_for_writing(const std::string& name) { return open_wide(name, _O_WRONLY); }

int open_copy_of(int fd) { return ::_dup(fd); }

std::optional<file_status> status_of(int fd) {
    const HANDLE handle = system_handle(fd);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    file_status status;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &information) != 0) {
        const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status.kind = directory ? file_kind::directory : file_kind::regular;
        if (!directory) status.size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
        // The volume serial number and the file index name a file on NTFS and FAT alike.
        status.identity = file_identity{information.dwVolumeSerialNumber,
                                        std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    }
    status.seekable_from_start = status.kind == file_kind::regular && ::_lseeki64(fd, 0, SEEK_CUR) == 0;
    return status;
}

std::optional<file_identity> identity_of_name(const std::string& name) {
    // Opened only to be asked: no right to read or write it is needed.
    const HANDLE file =
        ::CreateFileW(utf16_from_utf8(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    if (!known) return std::nullopt;
    return file_identity{information.dwVolumeSerialNumber,
                         std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace stepavg::platform
