/*
 * Gives derived readers and writers one buffered file, or a byte vector in its place. Open takes
 * the locks and the descriptor, Read and ReadUnit consume buffer_ between pos_ and end_ while Fill
 * tops it up, and Replace puts the bytes gathered in image_ in place. Two kinds of lock share
 * lock_fd_: a flock that a deny-write opener keeps until Close, and a range lock held just around
 * a read or a replacement. In memory mode buffer_ is the whole content, so filling and range
 * locking do nothing.
 */
#include "IFDLL/unicode_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "IFDLL/file_exception.h"
#include "platform/paths/replace_file.h"

namespace yarnstok {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

bool Writes(uint32_t flags) {
    return (flags & (CUnicodeFile::modeWrite | CUnicodeFile::modeReadWrite)) != 0;
}

bool DeniesWrite(uint32_t flags) {
    // The share mode is one value in bits 4 to 6 and is compared whole: 0x20 and 0x10 deny
    // writers, shareDenyNone (0x40) does not.
    return (flags & 0x70) == CUnicodeFile::shareDenyWrite || (flags & 0x70) == 0x10;
}

// The companion lock file, made 0600 when missing: never through a link
// (whose target a planted link would let us create or open) and only a
// regular file (a FIFO would hold the open). -1 with errno.
int OpenLockFile(const std::string& path, bool create) {
    const int fd =
        open(path.c_str(),
             (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    const int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EACCES : 0;
    if (e != 0) {
        close(fd);
        // Set after close(), which may itself change errno.
        errno = e;
        return -1;
    }
    return fd;
}

// An exclusive flock without waiting; EWOULDBLOCK when another opener holds one.
int TryExclusive(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace

CUnicodeFile::~CUnicodeFile() {
    Close();
}

[[noreturn]] void CUnicodeFile::Fail(int error, const char* operation) const {
    throw CFileException::FromErrno(error, operation, path_);
}

void CUnicodeFile::Open(const std::string& path, uint32_t flags) {
    Close();
    path_ = path;
    flags_ = flags;
    if (Writes(flags)) {
        const std::string lock_path = path + ".lock";
        lock_fd_ = OpenLockFile(lock_path, true);
        if (lock_fd_ < 0) {
            // Saved first, since Close() makes system calls that can overwrite errno before Fail
            // reports it.
            const int e = errno;
            Close();
            Fail(e, "open the lock file of");
        }
        // The lock comes before the file is opened: modeCreate can truncate in open(), which would
        // empty a file that another writer still holds.
        if (DeniesWrite(flags)) {
            if (const int e = TryExclusive(lock_fd_); e != 0) {
                Close();
                Fail(e, "lock");
            }
        }
        int o = O_CLOEXEC | ((flags & modeReadWrite) ? O_RDWR : O_WRONLY);
        if (flags & modeCreate)
            o |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
        fd_ = open(path.c_str(), o, 0666);
    } else {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        const int e = errno;
        Close();
        Fail(e, "open");
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        Close();
        Fail(e, "open");
    }
    if (Writes(flags) && DeniesWrite(flags)) {
        // Another program that holds the file itself locked is a writer too.
        if (const int e = TryExclusive(fd_); e != 0) {
            Close();
            Fail(e, "lock");
        }
    }
    if (!Writes(flags)) {
        // Readers only use the companion when a writer made it.
        lock_fd_ = OpenLockFile(path + ".lock", false);
    }
    buffer_.assign(kBufferSize, 0);
    pos_ = end_ = 0;
}

void CUnicodeFile::OpenMemory(std::vector<uint8_t> bytes) {
    Close();
    memory_ = true;
    path_ = "(memory)";
    // The vector becomes the read buffer itself, with end_ at its size, so reads run to its end
    // and Fill adds nothing.
    buffer_ = std::move(bytes);
    pos_ = 0;
    end_ = buffer_.size();
}

void CUnicodeFile::Close() noexcept {
    if (fd_ >= 0)
        close(fd_);
    if (lock_fd_ >= 0)
        close(lock_fd_); // releases its flock and OFD locks
    fd_ = lock_fd_ = -1;
    memory_ = false;
    buffer_.clear();
    pos_ = end_ = 0;
    image_.clear();
}

uint64_t CUnicodeFile::GetLength() const {
    if (memory_)
        return buffer_.size();
    struct stat st;
    if (fstat(fd_, &st) != 0)
        Fail(errno, "measure");
    return uint64_t(st.st_size);
}

void CUnicodeFile::SeekToBegin() {
    if (memory_) {
        pos_ = 0;
        return;
    }
    if (lseek(fd_, 0, SEEK_SET) < 0)
        Fail(errno, "seek in");
    // The buffered bytes belong to the old offset; they go too, or the next read would continue
    // with them.
    pos_ = end_ = 0;
}

bool CUnicodeFile::Fill() {
    if (memory_)
        return false;
    // Moves the unread tail to the front so that a unit split between two reads is joined: one
    // byte left at index 65535 goes to index 0 and read() appends from index 1. The buffer must
    // have room left, as a zero-length read would look like the end of the file; both callers come
    // with at most one unread byte.
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    for (;;) {
        const ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "read");
        }
        end_ += size_t(n);
        return n > 0;
    }
}

bool CUnicodeFile::ReadUnitSlow(uint16_t& unit) {
    // A loop, because one read() may deliver a single byte. An odd last byte stays in the buffer
    // and the result is false.
    while (end_ - pos_ < 2)
        if (!Fill())
            return false;
    return ReadUnit(unit);
}

size_t CUnicodeFile::Read(void* buffer, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        if (pos_ == end_ && !Fill())
            break;
        const size_t take = std::min(n - done, end_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

void CUnicodeFile::LockRange(bool exclusive) {
    if (memory_ || lock_fd_ < 0)
        return;
    struct flock fl {};
    fl.l_type = short(exclusive ? F_WRLCK : F_RDLCK);
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // UnlockRange names the same start and length; a shorter range there would leave part of the
    // lock in place.
    fl.l_len = 0xFFFFFFFF;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRangeLockWaitMs);
    // Polls with the non-waiting call because the waiting one has no time limit. A conflict
    // (EAGAIN or EACCES) or a signal leads to another try after 2 ms until the deadline, then
    // EDEADLK; other errors fail at once.
    while (fcntl(lock_fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            Fail(errno, "lock a range of");
        if (std::chrono::steady_clock::now() >= deadline)
            Fail(EDEADLK, "lock a range of");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CUnicodeFile::UnlockRange() noexcept {
    if (memory_ || lock_fd_ < 0)
        return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0xFFFFFFFF;
    fcntl(lock_fd_, F_OFD_SETLK, &fl);
}

CUnicodeFile::ReadLock::ReadLock(CUnicodeFile& file) : file_(file) {
    file_.LockRange(false);
    // Reached only when LockRange did not throw. It is also set when there was nothing to lock,
    // which UnlockRange checks for itself.
    held_ = true;
}

CUnicodeFile::ReadLock::~ReadLock() {
    if (held_)
        file_.UnlockRange();
}

void CUnicodeFile::Replace() {
    if (memory_) {
        buffer_.swap(image_);
        image_.clear();
        pos_ = 0;
        end_ = buffer_.size();
        return;
    }
    if (!Writes(flags_))
        Fail(EBADF, "write");
    // Waits until readers have let go of their shared locks, and keeps new ones out until the
    // rename is done.
    LockRange(true);
    try {
        kv::paths::ReplacementFile file(path_);
        // Nobody else knows the new file yet: holding its flock from now on
        // keeps the deny-write share mode across the rename.
        if (DeniesWrite(flags_))
            TryExclusive(file.fd());
        file.Write(image_.data(), image_.size());
        file.Commit();
        // The old descriptor still refers to the replaced file, so reading goes on through the new
        // one. Closing it also ends the flock on the old file; the companion's flock stays.
        close(fd_);
        fd_ = file.ReleaseFd();
    } catch (const kv::winerror::FileError& e) {
        UnlockRange();
        throw CFileException::FromFileError(e, path_);
    }
    UnlockRange();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity
    // of a whole file.
    std::vector<uint8_t>().swap(image_);
    SeekToBegin();
}

} // namespace yarnstok
