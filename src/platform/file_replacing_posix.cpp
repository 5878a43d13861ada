#include "platform/file_replacing.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace stepavg::platform {

namespace {

// As many links as the system itself follows before it gives up on a loop.
constexpr int most_links_followed = 40;
// Other runs into the same folder, or new files that a killed run left, may hold a name.
constexpr int most_names_tried = 100;

// The folder part of a name, with its last '/': empty for a name in the working folder.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string link_target(const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

int open_new(const char* name, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder's entry of a moved file reaches the disk too. A folder that cannot be written
// through (some network file systems) leaves the move where the system keeps it.
void flush_folder_of(const std::string& name) {
    const std::string folder = folder_of(name);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    static_cast<void>(::fsync(fd));
    ::close(fd);
}

// The first of `stem`, `stem-1`, `stem-2`, ... that names no file yet, created: its descriptor,
// or -1 with the reason in errno.
int create_first_free(const std::string& stem, std::string& name) {
    for (int attempt = 0; attempt < most_names_tried; ++attempt) {
        name = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        const int fd = open_new(name.c_str(), 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string final_name_of(const std::string& name) {
    std::string current = name;
    for (int followed = 0; followed < most_links_followed; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        const std::string target = link_target(current);
        if (target.empty()) return current;
        current = target.front() == '/' ? target : folder_of(current) + target;
    }
    return current;
}

int create_file_beside(const std::string& out_file, const std::optional<std::uint32_t>& permissions,
                       replacement_names& names) {
    const std::string folder = folder_of(out_file);
    const std::string base = out_file.substr(folder.size());
    if (base.empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::string tag = ".stepavg-" + std::to_string(::getpid());
    int fd = create_first_free(folder + "." + base + tag, names.new_file);
    // The out-file's name is as long as a name may be: the new file's leaves it out.
    if (fd < 0 && errno == ENAMETOOLONG) fd = create_first_free(folder + tag, names.new_file);
    if (fd < 0) return -1;
    // The mode of open() passes through the umask; the earlier file's bits are its own.
    if (permissions) static_cast<void>(::fchmod(fd, static_cast<mode_t>(*permissions)));
    names.empty_file = names.new_file + "-empty";
    return fd;
}

bool flush_to_storage(int fd) {
    int status = 0;
    do {
        status = ::fsync(fd);
    } while (status != 0 && errno == EINTR);
    // A file that cannot be written through (a pipe, some special file systems) has no more to do.
    return status == 0 || errno == EINVAL || errno == EROFS;
}

bool move_over(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    flush_folder_of(to);
    return true;
}

void leave_result_empty(const result_in_progress& result) {
    if (result.new_file == nullptr) {
        if (result.fd >= 0) static_cast<void>(::ftruncate(result.fd, 0));
        return;
    }
    // An empty file of its own, not the new one cut: a write of another thread under way into
    // the new file cannot reach it.
    const int empty = open_new(result.empty_file, 0600);
    if (empty >= 0) {
        static_cast<void>(::fchmod(empty, static_cast<mode_t>(result.permissions)));
        ::close(empty);
        if (::rename(result.empty_file, result.out_file) == 0) {
            ::unlink(result.new_file);
            return;
        }
        ::unlink(result.empty_file);
    }
    if (result.fd >= 0 && ::ftruncate(result.fd, 0) == 0 && ::rename(result.new_file, result.out_file) == 0) return;
    ::unlink(result.new_file);
}

}  // namespace stepavg::platform
