#include "platform/paths/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

namespace {

constexpr const char* kPartSuffix = ".part";

std::string PartName(const std::string& hint) {
    std::string name = ".";
    name += hint;
    name += kPartSuffix;
    return name;
}

// Unnamed files unless the file system lacks them, or (test builds only) a
// test asks for the ".part" road.
bool UnnamedFilesWanted() {
#ifdef KV_TEST_HOOKS
    const char* hook = std::getenv("KV_PATHS_TEST_NO_TMPFILE");
    return !(hook && *hook == '1');
#else
    return true;
#endif
}

} // namespace

NewFile::NewFile(const std::string& folder, const std::string& hint, mode_t mode)
    : folder_(folder) {
    dir_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (dir_ < 0 || fstat(dir_, &st) != 0) {
        const int e = errno;
        if (dir_ >= 0)
            close(dir_);
        throw FileError::FromErrno(e, "open the folder", folder);
    }
    dir_dev_ = st.st_dev;
    dir_ino_ = st.st_ino;
    if (UnnamedFilesWanted()) {
        fd_ = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // File systems without unnamed files say so in several ways.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT) {
            const int e = errno;
            close(dir_);
            throw FileError::FromErrno(e, "create a file in", folder);
        }
    }
    if (fd_ < 0) {
        part_ = PartName(hint);
        fd_ = openat(dir_, part_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0) {
            const int e = errno;
            close(dir_);
            throw FileError::FromErrno(e, "create", folder + "/" + part_);
        }
        path_ = folder + "/" + part_;
    }
}

NewFile::~NewFile() {
    if (!published_ && !part_.empty())
        unlinkat(dir_, part_.c_str(), 0);
    if (fd_ >= 0)
        close(fd_);
    if (dir_ >= 0)
        close(dir_);
}

bool NewFile::StillInPlace() const {
    struct stat dir, named;
    // A removed folder has no links left; one renamed away or replaced
    // leaves its path to another file.
    if (fstat(dir_, &dir) != 0 || dir.st_nlink == 0 || stat(folder_.c_str(), &named) != 0 ||
        named.st_dev != dir_dev_ || named.st_ino != dir_ino_)
        return false;
    if (part_.empty() || published_)
        return true;
    struct stat file, entry;
    return fstat(fd_, &file) == 0 && file.st_nlink > 0 &&
           fstatat(dir_, part_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           entry.st_ino == file.st_ino && entry.st_dev == file.st_dev;
}

bool NewFile::Publish(const std::string& name) {
    const std::string target = folder_ + "/" + name;
    if (!StillInPlace())
        throw FileError::FromErrno(ENOENT, "save the file in", folder_);
    if (fsync(fd_) != 0)
        throw FileError::FromErrno(errno, "sync", target);
    int rc;
    if (part_.empty()) {
        // Linking an open file by its descriptor: through /proc, or by the
        // descriptor itself where the process may (CAP_DAC_READ_SEARCH).
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        rc = linkat(AT_FDCWD, self, dir_, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)
            rc = linkat(fd_, "", dir_, name.c_str(), AT_EMPTY_PATH);
    } else {
        rc = renameat2(dir_, part_.c_str(), dir_, name.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No renameat2 here: a link never replaces either.
            rc = linkat(dir_, part_.c_str(), dir_, name.c_str(), 0);
            if (rc == 0)
                unlinkat(dir_, part_.c_str(), 0);
        }
    }
    if (rc != 0) {
        if (errno == EEXIST)
            return false;
        throw FileError::FromErrno(errno, "save", target);
    }
    published_ = true;
    path_ = target;
    if (fsync(dir_) != 0)
        throw FileError::FromErrno(errno, "sync the folder of", target);
    return true;
}

void NewFile::RemoveAbandoned(const std::string& folder,
                              const std::function<bool(const std::string&)>& ours,
                              std::chrono::seconds age) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return;
    const time_t now = time(nullptr);
    const size_t suffix = std::strlen(kPartSuffix);
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= 1 + suffix || name[0] != '.' ||
            name.compare(name.size() - suffix, suffix, kPartSuffix) != 0)
            continue;
        if (!ours(name.substr(1, name.size() - 1 - suffix)))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > age.count())
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

} // namespace kv::paths
