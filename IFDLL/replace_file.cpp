#include "IFDLL/replace_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winerror/winerror.h"

namespace yarnstok {

CReplaceFile::CReplaceFile(std::string target) : target_(std::move(target)) {}

CReplaceFile::~CReplaceFile() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    // The replacement file removes its temporary file unless committed.
}

std::FILE* CReplaceFile::Open() {
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw kv::winerror::FileError::FromErrno(EISDIR, "create", target_);
    file_ = std::make_unique<kv::paths::ReplacementFile>(target_);
    // The stream writes through its own descriptor, so that closing it
    // leaves the replacement file's descriptor for the sync and rename.
    const int fd = ::dup(file_->fd());
    stream_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        file_.reset();
        throw kv::winerror::FileError::FromErrno(error, "create", target_);
    }
    return stream_;
}

void CReplaceFile::Commit() {
    std::FILE* f = stream_;
    stream_ = nullptr;
    int error = 0;
    if (std::fflush(f) != 0 || std::ferror(f))
        error = errno != 0 ? errno : EIO;
    if (std::fclose(f) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw kv::winerror::FileError::FromErrno(error, "write", target_);
    file_->Commit();
}

} // namespace yarnstok
