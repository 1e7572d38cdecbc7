#include "IFDLL/replace_file.h"

#include <cerrno>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

mode_t CurrentUmask() {
    const mode_t m = umask(0);
    umask(m);
    return m;
}

} // namespace

CReplaceFile::CReplaceFile(std::string target) : target_(std::move(target)) {}

CReplaceFile::~CReplaceFile() {
    if (file_ != nullptr)
        std::fclose(file_);
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
}

std::FILE* CReplaceFile::Open() {
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw kv::winerror::FileError::FromErrno(EISDIR, "create", target_);
    std::string name = target_ + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw kv::winerror::FileError::FromErrno(errno, "create", target_);
    temp_ = name;
    // mkstemp makes 0600; a kept file gets what a plain create would give.
    ::fchmod(fd, 0666 & ~CurrentUmask());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        throw kv::winerror::FileError::FromErrno(error, "create", target_);
    }
    return file_;
}

void CReplaceFile::Commit() {
    std::FILE* f = file_;
    file_ = nullptr;
    int error = 0;
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0)
        error = errno;
    if (std::fclose(f) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw kv::winerror::FileError::FromErrno(error, "write", target_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        throw kv::winerror::FileError::FromErrno(errno, "rename", target_);
    committed_ = true;
}

} // namespace yarnstok
