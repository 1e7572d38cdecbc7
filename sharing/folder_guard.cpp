/*
 * Walks an absolute path down with openat and keeps each descriptor on the way. folders_ therefore
 * runs from the root to the target, and fd(), ancestors() and ancestor_paths() rely on that order.
 * The object owns its descriptors: a move hands them over, and destruction or a new open() closes
 * them. IsSystemFolder compares text alone, so it needs the plain form that path() returns.
 */
#include "sharing/folder_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace brantholm {

OpenedFolder::OpenedFolder(OpenedFolder&& o) noexcept
    : folders_(std::move(o.folders_)), path_(std::move(o.path_)), owner_(o.owner_) {
    // Makes certain that the source holds no descriptors, or both objects would close the same
    // numbers.
    o.folders_.clear();
}

OpenedFolder& OpenedFolder::operator=(OpenedFolder&& o) noexcept {
    // Without this test a self-assignment would close the descriptors it is meant to keep.
    if (this != &o) {
        close_all();
        folders_ = std::move(o.folders_);
        o.folders_.clear();
        path_ = std::move(o.path_);
        owner_ = o.owner_;
    }
    return *this;
}

OpenedFolder::~OpenedFolder() {
    close_all();
}

void OpenedFolder::close_all() {
    for (int fd : folders_)
        ::close(fd);
    folders_.clear();
}

bool OpenedFolder::open(const std::string& path) {
    close_all();
    path_.clear();
    // An embedded NUL would cut the name short at c_str(), so the folder opened would differ from
    // the one in path.
    if (path.empty() || path[0] != '/' || path.size() >= PATH_MAX ||
        path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    folders_.push_back(fd);
    std::string opened;
    // For "/a/b/" the parts are "a" and "b", then pos is 5, the length, and the loop ends. For
    // "/a//b" the part at 3 is empty and the path is refused.
    size_t pos = 1;
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) {
            // Only a trailing slash may leave a component empty.
            if (slash < path.size()) {
                close_all();
                errno = EINVAL;
                return false;
            }
            continue;
        }
        if (part == "." || part == "..") {
            close_all();
            errno = EINVAL;
            return false;
        }
        // O_NOFOLLOW guards just the last component of a name, which is why each folder is opened
        // by itself, relative to the one before.
        fd = ::openat(folders_.back(), part.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Closing descriptors can change errno, so the reason for the failure is kept across
            // close_all().
            const int e = errno;
            close_all();
            errno = e;
            return false;
        }
        folders_.push_back(fd);
        opened += "/" + part;
    }
    struct stat st;
    // Asks the descriptor, not the path, so the owner is that of the folder really opened.
    if (::fstat(folders_.back(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        close_all();
        errno = ENOTDIR;
        return false;
    }
    owner_ = st.st_uid;
    path_ = opened.empty() ? "/" : opened;
    return true;
}

std::vector<std::string> OpenedFolder::ancestor_paths() const {
    std::vector<std::string> out;
    if (folders_.size() < 2)
        return out;
    // For "/srv/scan/in" this gives "/", then "/srv" (slash at 4) and "/srv/scan" (slash at 9),
    // matching ancestors() one for one.
    out.push_back("/");
    for (size_t slash = path_.find('/', 1); slash != std::string::npos;
         slash = path_.find('/', slash + 1))
        out.push_back(path_.substr(0, slash));
    return out;
}

bool IsSystemFolder(const std::string& path) {
    static constexpr std::string_view kTrees[] = {"/bin",   "/boot",  "/dev",    "/etc",  "/lib",
                                                  "/lib32", "/lib64", "/libx32", "/proc", "/run",
                                                  "/sbin",  "/sys",   "/usr",    "/var"};
    static constexpr std::string_view kTops[] = {"/",    "/home",  "/tmp", "/srv",
                                                 "/mnt", "/media", "/opt", "/root"};
    // These match exactly: "/home" is refused while "/home/scan" is not.
    for (std::string_view top : kTops)
        if (path == top)
            return true;
    // The character after the prefix must be a slash, so "/var/lib" belongs to "/var" but
    // "/variety" does not.
    for (std::string_view tree : kTrees)
        if (path == tree || (path.size() > tree.size() && path.compare(0, tree.size(), tree) == 0 &&
                             path[tree.size()] == '/'))
            return true;
    return false;
}

} // namespace brantholm
