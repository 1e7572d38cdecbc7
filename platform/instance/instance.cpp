/*
 * Turns a guard name into a path inside a folder that other users cannot write to, and takes a
 * non-blocking flock on the lock file there. The folder is chosen afresh on each call, and an
 * empty path stands for failure all the way up to the constructor, which then leaves the guard
 * invalid. The open descriptor carries the lock, so it has to stay open for as long as the guard
 * lives.
 */
#include "platform/instance/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kv::instance {

namespace {

// lstat does not follow a symbolic link, so a link to a folder is refused as well. Mode 0755
// passes the mask, 0775 does not.
bool private_folder(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 022) == 0;
}

std::string runtime_folder() {
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && private_folder(xdg))
        return xdg;
    std::string dir = "/tmp/kelovekar-" + std::to_string(geteuid());
    // A folder left by an earlier run is normal, so EEXIST is no failure; the check below decides
    // whether that folder may be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "";
    return private_folder(dir) ? dir : "";
}

} // namespace

std::string InstanceBasePath(const std::string& name) {
    std::string dir = runtime_folder();
    if (dir.empty())
        return "";
    std::string safe;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        safe.push_back(ok ? c : '_');
    }
    // Keeps the result from being empty, hidden or a dot entry: "" becomes "_" and ".." becomes
    // "_..".
    if (safe.empty() || safe[0] == '.')
        safe.insert(safe.begin(), '_');
    return dir + "/" + safe;
}

std::string LockFilePath(const std::string& name) {
    std::string base = InstanceBasePath(name);
    return base.empty() ? base : base + ".lock";
}

SingleInstanceMutex::SingleInstanceMutex(const std::string& name) {
    std::string path = LockFilePath(name);
    if (path.empty())
        return;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // The descriptor stays open although the lock is held elsewhere, so IsValid is true
        // together with AlreadyExists. Other errors close it and make the guard invalid.
        if (errno == EWOULDBLOCK)
            already_exists_ = true;
        else {
            close(fd_);
            fd_ = -1;
        }
        break;
    }
}

// Closing the descriptor gives up the lock. The file itself stays on disk and is locked again by
// the next guard of that name.
SingleInstanceMutex::~SingleInstanceMutex() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace kv::instance
