/*
 * Implements file storages in two families: buffered ones over a stdio stream, built on PosixFile,
 * and unbuffered ones over a descriptor, built on PosixLowLevelIO. The buffered family remembers
 * position and size in position_ and size_, where a negative value means unknown; transfers are
 * therefore followed by advanced() and seeks go through seek_to(), or the remembered values would
 * drift from the stream. The unbuffered family asks the system each time. Both skip output through
 * output_skip().
 */
#include "imaging/core/file_storage.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "imaging/core/status.h"

namespace {

// --- stdio helper: the size by seeking, for streams that are no regular file

int64_t stream_size_by_seeking(FILE* f) {
    off_t here = ftello(f);
    if (here < 0) {
        return -1;
    }
    int64_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) {
        size = ftello(f);
    }
    // Measuring must not disturb the caller, so the stream goes back to where it was even when the
    // seek to the end failed.
    fseeko(f, here, SEEK_SET);
    return size;
}

// --- descriptor helpers ----------------------------------------------------

int fd_tell(int fd) {
    return rst_storage_position(lseek(fd, 0, SEEK_CUR));
}

// Measures by seeking to the end and back, so the position is the same afterwards. A descriptor
// that cannot seek, such as a pipe, gives -1.
int fd_size(int fd) {
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0) {
        return -1;
    }
    int size = rst_storage_position(lseek(fd, 0, SEEK_END));
    lseek(fd, here, SEEK_SET);
    return size;
}

// Moves relative to the current position but stays within 0 and the file size, and returns the
// distance really covered. At 90 in a file of 100 bytes, n = 20 stops at 100 and returns 10.
int fd_move(int fd, int n) {
    if (n == 0) {
        return 0;
    }
    int p0 = fd_tell(fd);
    int e = fd_size(fd);
    if (p0 < 0 || e < 0) {
        return 0;
    }
    // The sum is taken in 64 bits because two large int values could overflow.
    int64_t target = int64_t(p0) + n;
    if (target < 0) {
        target = 0;
    }
    if (target > e) {
        target = e;
    }
    off_t reached = lseek(fd, off_t(target), SEEK_SET);
    if (reached < 0) {
        return 0;
    }
    return int(reached) - p0;
}

// write() until done, retrying interrupted calls; returns the bytes written.
int fd_write_all(int fd, const void* buf, int n) {
    const char* p = static_cast<const char*>(buf);
    int done = 0;
    // A short write goes on from where it stopped; an error ends the loop, and the caller sees it
    // as a count below n.
    while (done < n) {
        ssize_t w = ::write(fd, p + done, size_t(n - done));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            break;
        }
        done += int(w);
    }
    return done;
}

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool path_exists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

// Output skip shared by both output files: inside the data it only seeks, so
// bytes already written stay intact; beyond the end it writes one zero byte
// at the last skipped position so that the file covers the gap (the hole
// reads back as zeros).
template <class Tell, class Size, class Seek, class PutZero>
int output_skip(int n, Tell tell, Size size, Seek seek, PutZero put_zero) {
    if (n <= 0) {
        return 0;
    }
    int p0 = tell();
    int e = size();
    if (p0 < 0 || e < 0) {
        return 0;
    }
    // At position 10 of a file of 12 bytes, n = 2 only seeks to 12. With n = 5 the target is 15,
    // so the seek goes to 14 and the zero byte written there makes the size 15; the result is 4 +
    // 1 = 5.
    int64_t target = int64_t(p0) + n;
    // Storage positions are int, so a target that does not fit is refused before anything moves.
    if (target > INT32_MAX) {
        return 0;
    }
    if (target <= e) {
        return seek(target) ? int(target) - p0 : 0;
    }
    if (!seek(target - 1)) {
        return 0;
    }
    int p1 = int(target - 1);
    // When the zero byte cannot be written, only the distance covered by the seek is counted.
    return p1 - p0 + (put_zero() ? 1 : 0);
}

} // namespace

// --- PosixFile ---------------------------------------------------------------

PosixFile::~PosixFile() {
    close();
}

int64_t PosixFile::position() {
    // The stream is asked only while the position is unknown; afterwards the remembered value
    // answers, which spares a call for each query.
    if (position_ < 0 && stream_) {
        off_t p = ftello(stream_);
        position_ = p < 0 ? -1 : int64_t(p);
    }
    return position_;
}

int64_t PosixFile::data_size() {
    if (!stream_) {
        return -1;
    }
    int64_t here = position();
    // The size of a regular file is taken from the system once and then kept. Later growth by this
    // object arrives through advanced(), growth by others through the renewed query in move_by().
    if (size_ < 0) {
        struct stat st;
        if (fstat(fileno(stream_), &st) == 0 && S_ISREG(st.st_mode)) {
            // Bytes still in the stream buffer end at the position.
            size_ = std::max<int64_t>(st.st_size, here);
        } else {
            int64_t size = stream_size_by_seeking(stream_);
            // The seeks behind this measurement may have left the stream elsewhere, so the
            // position is asked for again. size_ stays unknown, and such a stream is measured anew
            // at each call.
            position_ = -1;
            return size;
        }
    }
    return here > size_ ? (size_ = here) : size_;
}

bool PosixFile::seek_to(int64_t target) {
    if (!stream_ || target < 0) {
        return false;
    }
    // Staying in place skips fseeko, which could otherwise flush or discard the stream's buffer
    // for nothing.
    if (position() == target) {
        return true;
    }
    if (fseeko(stream_, off_t(target), SEEK_SET) != 0) {
        // After a failed seek the remembered position can no longer be relied on.
        forget_position();
        return false;
    }
    position_ = target;
    return true;
}

int PosixFile::move_by(int n) {
    if (n == 0) {
        return 0;
    }
    int64_t p0 = position();
    int64_t e = data_size();
    if (p0 < 0 || e < 0) {
        return 0;
    }
    int64_t target = p0 + n;
    if (target > e) {
        // Another writer of the file may have made it longer.
        size_ = -1;
        e = data_size();
    }
    // At position 30, n = -50 gives -20, which is raised to 0, and the result is -30. std::clamp
    // needs an upper bound no lower than the lower one, so a renewed size of -1 counts as 0 here.
    target = std::clamp<int64_t>(target, 0, std::max<int64_t>(e, 0));
    return seek_to(target) ? int(target - p0) : 0;
}

// Keeps the remembered position and size in step after a transfer of n bytes. A negative n says
// that the stream's place is unclear, so the position is asked for again later. Only writes pass
// extends, since reading cannot lengthen the file.
void PosixFile::advanced(int64_t n, bool extends) {
    if (n < 0 || position_ < 0) {
        forget_position();
        return;
    }
    position_ += n;
    if (extends && size_ >= 0 && position_ > size_) {
        size_ = position_;
    }
}

int PosixFile::read(void* buf, int n) {
    if (n <= 0 || !stream_) {
        return 0;
    }
    size_t got = fread(buf, 1, size_t(n), stream_);
    advanced(int64_t(got), false);
    // A short count at the end of the file is no error. For another cause the status context gets
    // a report, and the bytes that did arrive are still returned.
    if (int(got) == n || feof(stream_)) {
        return int(got);
    }
    int code = RST_E_IO;
    if (RstStatusContext* context = rst_status_context()) {
        context->report(this, &code, "PosixFile::read()");
    }
    return int(got);
}

bool PosixFile::close() {
    bool ok = true;
    if (stream_) {
        // The stream is closed before buffer_ is released, because fclose may still write out of
        // that buffer.
        ok = fclose(stream_) == 0;
    }
    stream_ = nullptr;
    buffer_.reset();
    buffer_size_ = 0;
    mode_ = 0;
    forget_position();
    return ok;
}

// --- PosixLowLevelIO -----------------------------------------------------------

PosixLowLevelIO::~PosixLowLevelIO() {
    close();
}

int PosixLowLevelIO::read(void* buf, int n) {
    if (n <= 0) {
        return 0;
    }
    char* p = static_cast<char*>(buf);
    int remaining = n;
    // One read call may deliver less than asked, for example from a pipe, so the loop goes on
    // until n bytes, the end of the data or an error. Bytes read before an error still count.
    while (remaining > 0) {
        ssize_t r = ::read(fd_, p, size_t(remaining));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            int code = RST_E_IO;
            if (RstStatusContext* context = rst_status_context()) {
                context->report(this, &code, "PosixLowLevelIO::read()");
            }
            break;
        }
        if (r == 0) {
            break;
        }
        p += r;
        remaining -= int(r);
    }
    return n - remaining;
}

int PosixLowLevelIO::close() {
    if (fd_ == -1) {
        return -1;
    }
    // The descriptor is gone after close() even when it reports EINTR.
    int result = ::close(fd_);
    // Clearing the number makes a second close() harmless; the system may already have given the
    // same number to another file.
    fd_ = -1;
    return result;
}

// --- BufferedFileOutputStorage ---------------------------------------------------

BufferedFileOutputStorage::BufferedFileOutputStorage(FILE* stream) {
    stream_ = stream;
}

BufferedFileOutputStorage::~BufferedFileOutputStorage() {
    name_.clear();
    // This close() checks the final flush and records a failure. The base destructor's own close()
    // drops its result, so it must find the stream already closed.
    close();
}

void BufferedFileOutputStorage::close() {
    if (!stream_) {
        return;
    }
    // fclose flushes too, but a failed fflush tells the cause apart and the
    // stream is released either way.
    // An earlier write that failed inside the stream leaves its error
    // indicator set even when the final flush succeeds.
    bool flushed = fflush(stream_) == 0 && !ferror(stream_);
    // ferror() has to be asked before this call, since the stream no longer exists after it.
    bool closed = PosixFile::close();
    if (!flushed || !closed) {
        io_failed_ = true;
        rst_record_status(RST_E_IO);
    }
}

int BufferedFileOutputStorage::put(int c) {
    if (!stream_) {
        return -1;
    }
    // The mask keeps the result of a successful put within 0 to 255, apart from EOF: put(-1)
    // writes the byte 255 and returns 255.
    int r = putc(c & 0xFF, stream_);
    advanced(r == EOF ? -1 : 1, true);
    return r;
}

int BufferedFileOutputStorage::write(const void* buf, int n) {
    if (n <= 0 || !stream_) {
        return 0;
    }
    size_t got = fwrite(buf, 1, size_t(n), stream_);
    // After a short write the count does not tell where the stream stands, so the position is
    // forgotten.
    advanced(int(got) == n ? n : -1, true);
    return int(got);
}

int BufferedFileOutputStorage::skip(int n) {
    return output_skip(
        n, [this] { return rst_storage_position(position()); },
        [this] { return rst_storage_position(data_size()); },
        [this](int64_t p) { return seek_to(p); },
        [this] {
            // putc returns the byte it wrote, so 0 means success here.
            bool ok = stream_ && putc(0, stream_) == 0;
            advanced(ok ? 1 : -1, true);
            return ok;
        });
}

int BufferedFileOutputStorage::tell() {
    return rst_storage_position(position());
}

int BufferedFileOutputStorage::size() {
    return rst_storage_position(data_size());
}

bool BufferedFileOutputStorage::to_begin() {
    return seek_to(0);
}

bool BufferedFileOutputStorage::to_end() {
    int64_t e = data_size();
    return e >= 0 && seek_to(e);
}

int BufferedFileOutputStorage::move(int n) {
    return move_by(n);
}

int BufferedFileOutputStorage::seek_from_begin(int n) {
    int64_t end = data_size();
    if (n < 0 || end < 0) {
        return OutputStorage::seek_from_begin(n);
    }
    // A target past the end is pulled back to it, so this seek leaves no gap; going beyond the end
    // is the task of skip().
    int64_t target = std::min<int64_t>(n, end);
    return seek_to(target) ? int(target) : 0;
}

InputStorage* BufferedFileOutputStorage::create_input_storage() {
    // The storage is returned even when its open() fails; null means only that it could not be
    // allocated. Bytes still in this stream's buffer reach the new reader only after flush().
    auto* input = new (std::nothrow) BufferedFileInputStorage(buffer_size());
    if (input) {
        input->open(name_);
    }
    return input;
}

namespace {

// Shared by both buffered storages; see set_buffer_size in the header.
int set_stream_buffer(PosixFile& file, int n, bool& io_failed) {
    // The result is the size in force afterwards: n on success, the old size when no fresh stream
    // could be made, or 0 when the stream ends up unbuffered.
    if (n == file.buffer_size_) {
        return n;
    }
    // Pending output has to leave the old buffer before that buffer is replaced.
    if (fflush(file.stream_) != 0) {
        io_failed = true;
        rst_record_status(RST_E_IO);
    }
    if (file.buffer_size_ > 0) {
        // A stream takes a buffer only once: go on with a fresh stream over a
        // duplicate of the descriptor, at the same position.
        off_t here = ftello(file.stream_);
        int dup = fcntl(fileno(file.stream_), F_DUPFD_CLOEXEC, 0);
        if (dup < 0) {
            // Nothing has been given up yet, so the old stream goes on with its old buffer.
            return file.buffer_size_;
        }
        // Unlike fopen, fdopen with "wb" does not truncate, so the data already written stays.
        FILE* fresh = fdopen(dup, file.mode_ == 1 ? "rb" : "wb");
        if (!fresh) {
            ::close(dup);
            return file.buffer_size_;
        }
        // The old stream is closed only once its successor exists. This closes its own descriptor,
        // while the duplicate keeps the file open.
        if (fclose(file.stream_) != 0) {
            io_failed = true;
            rst_record_status(RST_E_IO);
        }
        file.stream_ = fresh;
        file.forget_position();
        if (here >= 0) {
            fseeko(fresh, here, SEEK_SET);
        }
    }
    // Any earlier buffer belonged to the stream closed above.
    file.buffer_.reset(n > 0 ? new (std::nothrow) char[size_t(n)] : nullptr);
    if (!file.buffer_ || setvbuf(file.stream_, file.buffer_.get(), _IOFBF, size_t(n)) != 0) {
        // Reached for n of 0 or less, for lack of memory and for a refused buffer. The stream is
        // set to work without a buffer before buffer_ is released.
        setvbuf(file.stream_, nullptr, _IONBF, 0);
        file.buffer_.reset();
        file.buffer_size_ = 0;
        return 0;
    }
    file.buffer_size_ = n;
    return n;
}

} // namespace

int BufferedFileOutputStorage::set_buffer_size(int n) {
    if (!stream_) {
        return buffer_size_;
    }
    return set_stream_buffer(*this, n, io_failed_);
}

bool BufferedFileOutputStorage::flush() {
    if (!stream_) {
        return false;
    }
    // This hands the bytes to the system, where other readers of the file can see them; it does
    // not force them onto the disk.
    if (fflush(stream_) != 0) {
        io_failed_ = true;
        rst_record_status(RST_E_IO);
        return false;
    }
    return true;
}

// --- BufferedFileInputStorage --------------------------------------------------

BufferedFileInputStorage::BufferedFileInputStorage(int buffer_size)
    : wanted_buffer_size_(buffer_size) {}

BufferedFileInputStorage::~BufferedFileInputStorage() {
    name_.clear();
    PosixFile::close();
}

bool BufferedFileInputStorage::open(const std::string& name) {
    close();
    name_ = name;
    // Set after close(), which clears it, and before set_buffer_size(), which reopens for reading
    // only when it finds 1 here.
    mode_ = 1;
    if (path_exists(name)) {
        // The "e" sets close-on-exec, so programs started later do not inherit the descriptor.
        stream_ = fopen(name.c_str(), "rbe");
    }
    if (!stream_) {
        mode_ = 0;
        return false;
    }
    if (wanted_buffer_size_ > 0) {
        set_buffer_size(wanted_buffer_size_);
    }
    return true;
}

void BufferedFileInputStorage::close() {
    PosixFile::close();
}

int BufferedFileInputStorage::get() {
    if (!stream_) {
        return -1;
    }
    int c = fgetc(stream_);
    // At the end of the file nothing was consumed, so the remembered position still holds.
    if (c != EOF) {
        advanced(1, false);
    }
    return c;
}

int BufferedFileInputStorage::read(void* buf, int n) {
    return PosixFile::read(buf, n);
}

int BufferedFileInputStorage::tell() {
    return rst_storage_position(position());
}

int BufferedFileInputStorage::move(int n) {
    return move_by(n);
}

int BufferedFileInputStorage::size() {
    return rst_storage_position(data_size());
}

bool BufferedFileInputStorage::to_begin() {
    return seek_to(0);
}

bool BufferedFileInputStorage::to_end() {
    int64_t e = data_size();
    return e >= 0 && seek_to(e);
}

int BufferedFileInputStorage::seek_from_begin(int n) {
    int64_t end = data_size();
    if (!stream_ || end < 0) {
        return tell();
    }
    // In a file of 300 bytes, n = -5 goes to 0 and n = 500 to 300. When the seek fails, the answer
    // is the current position instead.
    int64_t target = std::clamp<int64_t>(n, 0, end);
    return seek_to(target) ? int(target) : tell();
}

int BufferedFileInputStorage::set_buffer_size(int n) {
    if (!stream_) {
        return buffer_size_;
    }
    // The shared helper wants a failure flag, which this reader does not keep; the failure is
    // still recorded as a status.
    bool ignored = false;
    return set_stream_buffer(*this, n, ignored);
}

bool BufferedFileInputStorage::flush() {
    int k = buffer_size();
    if (k <= 0) {
        return true;
    }
    std::vector<char> ahead;
    try {
        ahead.resize(size_t(k));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reads up to one buffer's length ahead and steps back by the number of bytes that arrived, so
    // the position ends where it began. At the end of the file nothing arrives and the answer is
    // false.
    int got = read(ahead.data(), k);
    return got > 0 && move(-got) == -got;
}

// --- FileOutputStorage -----------------------------------------------------------

FileOutputStorage::FileOutputStorage(const char* path)
    : FileOutputStorage(std::string(path ? path : "")) {}

FileOutputStorage::FileOutputStorage(const std::string& path) {
    // A null path was turned into an empty one, which open() refuses, so both end in the
    // exception.
    if (!open(path)) {
        throw FileBase::file_open_error("FileOutputStorage::FileOutputStorage()");
    }
}

FileOutputStorage::~FileOutputStorage() {
    close();
    name_.clear();
}

bool FileOutputStorage::open(const std::string& path) {
    close();
    name_ = path;
    if (path.empty()) {
        return false;
    }
    // An existing file is emptied; a new one gets mode 0644 less the process's umask.
    fd_ = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ != -1;
}

void FileOutputStorage::close() {
    // The test of fd_ comes first because the base close() also returns -1 when nothing is open,
    // which is no I/O error. EINTR is let pass, since the descriptor is released all the same.
    if (fd_ != -1 && PosixLowLevelIO::close() != 0 && errno != EINTR) {
        rst_record_status(RST_E_IO);
    }
}

int FileOutputStorage::put(int c) {
    unsigned char byte = static_cast<unsigned char>(c & 0xFF);
    // There is no buffer, so each byte costs a system call.
    return fd_write_all(fd_, &byte, 1) == 1 ? byte : -1;
}

int FileOutputStorage::write(const void* buf, int n) {
    if (n <= 0) {
        return 0;
    }
    return fd_write_all(fd_, buf, n);
}

int FileOutputStorage::skip(int n) {
    int fd = fd_;
    return output_skip(
        n, [fd] { return fd_tell(fd); }, [fd] { return fd_size(fd); },
        [fd](int64_t p) { return lseek(fd, off_t(p), SEEK_SET) == off_t(p); },
        [fd] {
            unsigned char zero = 0;
            return fd_write_all(fd, &zero, 1) == 1;
        });
}

int FileOutputStorage::tell() {
    return fd_tell(fd_);
}

int FileOutputStorage::size() {
    return fd_size(fd_);
}

bool FileOutputStorage::to_begin() {
    return lseek(fd_, 0, SEEK_SET) == 0;
}

bool FileOutputStorage::to_end() {
    return lseek(fd_, 0, SEEK_END) != -1;
}

int FileOutputStorage::move(int n) {
    return fd_move(fd_, n);
}

InputStorage* FileOutputStorage::create_input_storage() {
    auto* input = new (std::nothrow) FileInputStorage;
    if (input) {
        // Written bytes went straight to the descriptor, so the new reader sees them without a
        // flush.
        input->open(name_);
    }
    return input;
}

// --- FileInputStorage --------------------------------------------------------------

FileInputStorage::~FileInputStorage() {
    close();
    name_.clear();
}

bool FileInputStorage::open(const std::string& name) {
    close();
    name_ = name;
    if (!path_exists(name)) {
        return false;
    }
    fd_ = open_retrying(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    return fd_ != -1;
}

void FileInputStorage::close() {
    PosixLowLevelIO::close();
}

int FileInputStorage::get() {
    unsigned char byte = 0;
    ssize_t r;
    do {
        r = ::read(fd_, &byte, 1);
    } while (r < 0 && errno == EINTR);
    // The byte is unsigned, so a value of 255 stays distinct from the -1 for the end or an error.
    return r == 1 ? byte : -1;
}

int FileInputStorage::read(void* buf, int n) {
    return PosixLowLevelIO::read(buf, n);
}

int FileInputStorage::tell() {
    return fd_tell(fd_);
}

int FileInputStorage::move(int n) {
    return fd_move(fd_, n);
}

int FileInputStorage::size() {
    return fd_size(fd_);
}

bool FileInputStorage::to_begin() {
    return lseek(fd_, 0, SEEK_SET) == 0;
}

bool FileInputStorage::to_end() {
    return lseek(fd_, 0, SEEK_END) != -1;
}

int FileInputStorage::seek_from_begin(int n) {
    int s = size();
    int target = n > s ? s : n;
    // This also catches an unknown size: s is then -1, and the target becomes 0.
    if (target < 0) {
        target = 0;
    }
    off_t reached = lseek(fd_, target, SEEK_SET);
    return reached < 0 ? 0 : int(reached);
}

int FileInputStorage::seek_from_end(int n) {
    int s = size();
    // The offset is usually negative. With 100 bytes, n = -30 reaches 70 and returns -30, while n
    // = -150 stops at 0 and returns -100. A positive n is not cut back, as lseek accepts places
    // past the end.
    int64_t target = int64_t(s) + n;
    if (target < 0) {
        target = 0;
    }
    off_t reached = lseek(fd_, off_t(target), SEEK_SET);
    return reached < 0 ? 0 : int(reached) - s;
}
