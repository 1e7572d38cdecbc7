/*
 * Handles one backup file at a time: Open chooses a stdio stream for reading or a replacement file
 * for writing, and the calls for the other direction then fail with EBADF. Written data reaches
 * the target only when Close commits it; Abort, which Open and the destructor also run, drops it
 * instead. Failures of the replacement file are rethrown as CFileException with the path.
 */
#include "IFDLL/pab_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "IFDLL/file_exception.h"
#include "IFDLL/utf16.h"
#include "platform/paths/replace_file.h"

namespace yarnstok {

CPabFile::CPabFile() = default;

CPabFile::~CPabFile() {
    Abort();
}

void CPabFile::Open(const std::string& path, uint32_t flags) {
    Abort();
    path_ = path;
    // Either write flag selects the replacement file; modeRead is 0, so reading is what remains.
    if (flags & (modeCreate | modeWrite)) {
        try {
            out_ = std::make_unique<kv::paths::ReplacementFile>(
                path, kv::paths::ReplacementFile::Mode::private_0600);
        } catch (const kv::winerror::FileError& e) {
            throw CFileException::FromFileError(e, path);
        }
        return;
    }
    in_ = std::fopen(path.c_str(), "rbe");
    if (in_ == nullptr)
        throw CFileException::FromErrno(errno, "open", path);
    struct stat st;
    // On Linux fopen can open a directory for reading, so it is refused here with EISDIR before a
    // read fails.
    if (fstat(fileno(in_), &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        Abort();
        throw CFileException::FromErrno(e, "open", path);
    }
}

void CPabFile::Close() {
    if (out_) {
        try {
            out_->Commit();
        } catch (const kv::winerror::FileError& e) {
            out_.reset();
            throw CFileException::FromFileError(e, path_);
        }
        out_.reset();
    }
    if (in_ != nullptr) {
        std::fclose(in_);
        in_ = nullptr;
    }
}

void CPabFile::Abort() noexcept {
    out_.reset(); // removes the unfinished file
    if (in_ != nullptr) {
        std::fclose(in_);
        in_ = nullptr;
    }
}

void CPabFile::Write(const void* data, size_t n) {
    if (!out_)
        throw CFileException::FromErrno(EBADF, "write", path_);
    try {
        out_->Write(data, n);
    } catch (const kv::winerror::FileError& e) {
        throw CFileException::FromFileError(e, path_);
    }
}

void CPabFile::WriteString(std::u16string_view text) {
    const std::string bytes = Utf16ToUtf8(text);
    Write(bytes.data(), bytes.size());
}

size_t CPabFile::Read(void* data, size_t n) {
    if (in_ == nullptr)
        throw CFileException::FromErrno(EBADF, "read", path_);
    const size_t got = std::fread(data, 1, n, in_);
    if (got < n && std::ferror(in_))
        throw CFileException::FromErrno(errno != 0 ? errno : EIO, "read", path_);
    return got;
}

bool CPabFile::ReadString(std::u16string& line) {
    if (in_ == nullptr)
        throw CFileException::FromErrno(EBADF, "read", path_);
    line_too_long_ = false;
    std::string bytes;
    char piece[kPiece];
    bool any = false;
    for (;;) {
        // One piece: up to kPiece bytes, ending after a line feed.
        size_t n = 0;
        int c = EOF;
        while (n < kPiece && (c = getc_unlocked(in_)) != EOF) {
            piece[n++] = char(c);
            if (c == '\n')
                break;
        }
        if (c == EOF && std::ferror(in_))
            throw CFileException::FromErrno(errno != 0 ? errno : EIO, "read", path_);
        // A lone line feed counts as a line and gives an empty string.
        any = any || n > 0;
        bytes.append(piece, n);
        if (c == '\n') {
            bytes.pop_back();
            break;
        }
        if (c == EOF)
            break;
        // The limit is tested only after a full piece without a line feed: with a limit of 200,
        // 128 bytes pass and 256 stop the read, the rest staying for the next call. A line of 250
        // bytes ends inside the second piece and comes back whole.
        if (bytes.size() > line_limit_) {
            line_too_long_ = true;
            break;
        }
    }
    if (!any)
        return false;
    // Converting the whole line at once rejoins a UTF-8 sequence split between pieces.
    line = Utf8ToUtf16(bytes);
    return true;
}

uint64_t CPabFile::BytesLeft() const {
    if (in_ == nullptr)
        return 0;
    struct stat st;
    const long at = std::ftell(in_);
    // A file now shorter than the read position gives 0, not an unsigned wrap.
    if (fstat(fileno(in_), &st) != 0 || at < 0 || uint64_t(st.st_size) < uint64_t(at))
        return 0;
    return uint64_t(st.st_size) - uint64_t(at);
}

} // namespace yarnstok
