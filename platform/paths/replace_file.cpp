#include "platform/paths/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/winerror/winerror.h"

namespace kv::paths {

namespace {

using kv::winerror::FileError;

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target through any symbolic links, so that the link itself stays.
std::string Resolve(const std::string& target) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    char* real = realpath(target.c_str(), nullptr);
    if (real == nullptr)
        return target; // a dangling link: replaced like a missing file
    std::string out(real);
    std::free(real);
    return out;
}

// The process's umask without changing it (umask() would race other threads).
mode_t CurrentUmask() {
    FILE* f = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (f == nullptr)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value);
            break;
        }
    }
    std::fclose(f);
    return mask;
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& target, Mode mode)
    : target_(Resolve(target)), mode_(mode) {
    std::string tmpl = Folder(target_) + "/." + Name(target_) + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw FileError::FromErrno(errno, "create a temporary file for", target_);
    temp_path_ = name.data();
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) {
        if (fd_ >= 0)
            close(fd_);
        unlink(temp_path_.c_str());
    } else if (fd_ >= 0) {
        close(fd_);
    }
}

void ReplacementFile::Write(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::FromErrno(errno, "write", target_);
        }
        if (w == 0)
            throw FileError::FromErrno(ENOSPC, "write", target_);
        p += w;
        n -= size_t(w);
    }
}

void ReplacementFile::Commit() {
    mode_t perms = 0600;
    if (mode_ == Mode::like_target) {
        struct stat st;
        perms = stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    }
    if (fchmod(fd_, perms) != 0)
        throw FileError::FromErrno(errno, "set the permissions of", target_);
    if (fsync(fd_) != 0)
        throw FileError::FromErrno(errno, "sync", target_);
    if (rename(temp_path_.c_str(), target_.c_str()) != 0)
        throw FileError::FromErrno(errno, "replace", target_);
    committed_ = true;
    // The rename is only durable once the folder is synced; the new file is
    // complete either way, so a failure here is not the caller's failure.
    const int dir = open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

int ReplacementFile::ReleaseFd() {
    if (!committed_)
        return -1;
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

} // namespace kv::paths
