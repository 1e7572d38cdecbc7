#include "platform/paths/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/write_all.h"
#include "platform/winerror/winerror.h"

namespace kv::paths {

namespace {

using kv::winerror::FileError;

// As many links in a row as the kernel follows before it gives ELOOP.
constexpr int kMaxLinks = 40;
// The characters mkstemp puts in place of "XXXXXX".
constexpr size_t kUniqueChars = 6;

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

// What ".<name>." the temporary files of target start with.
std::string TemporaryPrefix(const std::string& target) {
    std::string prefix = ".";
    prefix += Name(target);
    prefix += '.';
    return prefix;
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

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current; // a file, or none yet: the link's end
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(current.c_str(), buf.data(), buf.size());
        if (n < 0)
            throw FileError::FromErrno(errno, "follow the link", current);
        if (size_t(n) == buf.size())
            throw FileError::FromErrno(ENAMETOOLONG, "follow the link", current);
        const std::string to(buf.data(), size_t(n));
        current = !to.empty() && to[0] == '/' ? to : Folder(current) + "/" + to;
    }
    throw FileError::FromErrno(ELOOP, "follow the links of", path);
}

ReplacementFile::ReplacementFile(const std::string& target, Mode mode)
    : ReplacementFile(target, Options{mode, std::nullopt, Durability::full}) {}

ReplacementFile::ReplacementFile(const std::string& target, const Options& options)
    : target_(FollowLinks(target)), options_(options) {
    std::string tmpl = Folder(target_) + "/" + TemporaryPrefix(target_) + "XXXXXX";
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
    if (!kv::WriteAll(fd_, data, n))
        throw FileError::FromErrno(errno, "write", target_);
}

void ReplacementFile::Commit() {
    mode_t perms = 0600;
    if (options_.mode == Mode::like_target) {
        struct stat st;
        if (stat(target_.c_str(), &st) == 0)
            perms = st.st_mode & 07777;
        else
            perms = options_.new_file_mode ? *options_.new_file_mode : 0666 & ~CurrentUmask();
    }
    if (fchmod(fd_, perms) != 0)
        throw FileError::FromErrno(errno, "set the permissions of", target_);
    if (options_.durability == Durability::full && fsync(fd_) != 0)
        throw FileError::FromErrno(errno, "sync", target_);
    if (options_.durability == Durability::data && fdatasync(fd_) != 0)
        throw FileError::FromErrno(errno, "sync", target_);
    PutInPlace();
    committed_ = true;
    if (options_.durability != Durability::full)
        return;
    // The rename is only durable once the folder is synced; the new file is
    // complete either way, so a failure here is not the caller's failure.
    const int dir = open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

void ReplacementFile::PutInPlace() {
    // Only a file is exchanged: a folder under the target's name would
    // otherwise move to the temporary name, where rename refuses it.
    struct stat st;
    if (options_.durability == Durability::none && stat(target_.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) &&
        renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        // The temporary name now holds the previous file; left behind it
        // would only take room.
        unlink(temp_path_.c_str());
        return;
    }
    if (rename(temp_path_.c_str(), target_.c_str()) != 0)
        throw FileError::FromErrno(errno, "replace", target_);
}

int ReplacementFile::ReleaseFd() {
    if (!committed_)
        return -1;
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void ReplacementFile::RemoveAbandoned(const std::string& target) {
    std::string real;
    try {
        real = FollowLinks(target);
    } catch (const FileError&) {
        return; // no temporary file can lie beside a loop of links
    }
    const std::string prefix = TemporaryPrefix(real);
    DIR* d = opendir(Folder(real).c_str());
    if (d == nullptr)
        return;
    while (const dirent* e = readdir(d)) {
        if (std::strlen(e->d_name) == prefix.size() + kUniqueChars &&
            std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

} // namespace kv::paths
