#include "platform/paths/trusted_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kv::paths {

namespace {

bool set_why(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return false;
}

// The libraries loaded through load_trusted_library, with the descriptor
// each was loaded from and how many loads it answered.
struct Loaded {
    int fd;
    int count;
};
std::mutex g_loaded_mutex;
std::map<void*, Loaded>& loaded_libraries() {
    static auto& m = *new std::map<void*, Loaded>;
    return m;
}

bool accepted_owner(uid_t uid, TrustedOwners owners) {
    return uid == 0 || (owners == TrustedOwners::root_or_self && uid == ::geteuid());
}

} // namespace

std::string untrusted_entry(const std::string& path, const struct stat& st, TrustedOwners owners) {
    if (!accepted_owner(st.st_uid, owners))
        return path + " is owned by uid " + std::to_string(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        // Others may add to root's sticky folder, never take away or rename
        // what belongs to root or to us.
        const bool sticky_root_folder =
            S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
        if (!sticky_root_folder)
            return path + " can be written by others";
    }
    return "";
}

namespace {

// The walk of file_is_trusted; *file is the resolved file's own status.
bool walk(const std::string& path, TrustedOwners owners, std::string* why, std::string& real_path,
          struct stat* file) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real))
        return set_why(why, "cannot resolve " + path + ": " + std::strerror(errno));
    real_path = real;
    std::string p = real_path;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return set_why(why, p + " is not a regular file");
    *file = st;
    for (;;) {
        if (std::string e = untrusted_entry(p, st, owners); !e.empty())
            return set_why(why, e);
        if (p == "/")
            return true;
        const size_t slash = p.find_last_of('/');
        p = slash == 0 ? "/" : p.substr(0, slash);
        if (::lstat(p.c_str(), &st) != 0)
            return set_why(why, "cannot read " + p + ": " + std::strerror(errno));
    }
}

} // namespace

bool file_is_trusted(const std::string& path, TrustedOwners owners, std::string* why,
                     std::string* resolved) {
    std::string real;
    struct stat st;
    const bool ok = walk(path, owners, why, real, &st);
    if (resolved)
        *resolved = real;
    return ok;
}

void* load_trusted_library(const std::string& path, TrustedOwners owners, std::string* why) {
    if (path.empty() || path[0] != '/') {
        set_why(why, "not an absolute path: " + path);
        errno = ENOENT;
        return nullptr;
    }
    struct stat probe;
    if (::stat(path.c_str(), &probe) != 0) {
        const int e = errno;
        set_why(why, path + ": " + std::strerror(e));
        errno = ENOENT;
        return nullptr;
    }
    std::string real;
    struct stat judged;
    if (!walk(path, owners, why, real, &judged)) {
        errno = EACCES;
        return nullptr;
    }
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        set_why(why, real + ": " + std::strerror(errno));
        errno = ENOENT;
        return nullptr;
    }
    // The file opened must be the one judged, and still pass.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != judged.st_dev || st.st_ino != judged.st_ino ||
        !S_ISREG(st.st_mode) || !untrusted_entry(real, st, owners).empty()) {
        ::close(fd);
        set_why(why, real + " changed while it was checked");
        errno = EACCES;
        return nullptr;
    }
    // The loader knows a library by the name it was opened under: the
    // descriptor stays open while the library is loaded, so that no other
    // file opened later under the same descriptor's name is taken for it.
    std::lock_guard lock(g_loaded_mutex);
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
    void* handle = ::dlopen(by_fd.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = ::dlerror();
        set_why(why, real + ": " + (message ? message : "cannot be loaded"));
        ::close(fd);
        errno = ENOEXEC;
        return nullptr;
    }
    auto& loaded = loaded_libraries();
    auto it = loaded.find(handle);
    if (it != loaded.end()) {
        // The same file loaded before (the loader knew it by its identity):
        // its first descriptor keeps the name.
        ::close(fd);
        ++it->second.count;
    } else {
        loaded.emplace(handle, Loaded{fd, 1});
    }
    return handle;
}

bool unload_trusted_library(void* handle) {
    std::lock_guard lock(g_loaded_mutex);
    auto& loaded = loaded_libraries();
    auto it = loaded.find(handle);
    if (it == loaded.end())
        return false;
    const bool closed = ::dlclose(handle) == 0;
    if (--it->second.count == 0) {
        // A library the loader keeps (one marked not to be unloaded) keeps
        // its name, and the descriptor stays taken with it.
        const std::string by_fd = "/proc/self/fd/" + std::to_string(it->second.fd);
        if (void* kept = ::dlopen(by_fd.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            ::dlclose(kept);
        } else {
            ::close(it->second.fd);
            loaded.erase(it);
        }
    }
    return closed;
}

} // namespace kv::paths
