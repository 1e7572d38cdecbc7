#include "imaging/pdfread/pdf_file_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

InputStorage* g_storage = nullptr;
int g_fd = -1;       // the storage's file, read with pread; -1: through the storage
int g_position = -1; // where a storage read through itself stood
int64_t g_size = 0;
PdfFileIdentity g_identity;

// The storages of the library count positions in 32 bits: a file of 2 GiB
// or more cannot be read through them and is refused here too.
constexpr int64_t kLargestFile = INT32_MAX;

int64_t nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Up to n bytes at `at`; the count, -1 when the file cannot be read.
int64_t read_at(int64_t at, uint8_t* out, int64_t n) {
    if (g_fd >= 0) {
        ssize_t got;
        do {
            got = ::pread(g_fd, out, size_t(n), off_t(at));
        } while (got < 0 && errno == EINTR);
        return got;
    }
    // A storage whose failure report throws (the default observer) fails
    // the reader as a file that cannot be read, with the reader's code 11.
    try {
        if (g_storage->seek_from_begin(int(at)) != int(at)) {
            return -1;
        }
        return g_storage->read(out, int(n));
    } catch (const RstStatus&) {
        return -1;
    }
}

// Fills the buffer from `at` with up to `want` bytes, never past the limit.
void refill(PdfFileWindow* w, int64_t at, int64_t want) {
    w->buffer_start = at;
    w->buffer_end = at;
    w->last_fill = 0;
    want = std::min<int64_t>(std::min<int64_t>(want, w->capacity), w->limit - at);
    if (want <= 0) {
        return;
    }
    const int64_t got = read_at(at, w->buffer, want);
    if (got < 0) {
        pdf_fail_hard(PDF_E_FILE);
    }
    w->buffer_end = at + got;
    w->last_fill = int(got);
}

// The open file under a file storage of the library: the descriptor of an
// unbuffered one, the stream's of a buffered one; -1 for any other storage.
int descriptor_of(InputStorage* storage) {
    if (auto* file = dynamic_cast<PosixLowLevelIO*>(storage)) {
        return file->fd_;
    }
    if (auto* file = dynamic_cast<PosixFile*>(storage)) {
        return file->stream_ ? fileno(file->stream_) : -1;
    }
    return -1;
}

int window_read_byte(PdfSource* s) {
    return pdf_window_read_byte(reinterpret_cast<PdfFileWindow*>(s));
}

int window_read_block(PdfSource* s, uint8_t* out, int n) {
    return pdf_window_read_block(reinterpret_cast<PdfFileWindow*>(s), out, n);
}

void window_close(PdfSource*) {}

} // namespace

int pdf_file_open(InputStorage* storage) {
    if (g_storage) {
        pdf_file_close();
    }
    if (!storage || storage->fail()) {
        return -1;
    }
    g_identity = PdfFileIdentity{};
    const int fd = descriptor_of(storage);
    if (fd >= 0) {
        // Only a regular file is read: a FIFO or a device has no place to
        // read at.
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            return -1;
        }
        g_fd = fd;
        g_size = st.st_size;
        g_identity.known = true;
        g_identity.device = st.st_dev;
        g_identity.inode = st.st_ino;
        g_identity.size = st.st_size;
        g_identity.modified_ns = nanoseconds(st.st_mtim);
        g_identity.changed_ns = nanoseconds(st.st_ctim);
    } else {
        g_position = storage->tell();
        const int size = storage->size();
        if (g_position < 0 || size < 0) {
            return -1;
        }
        g_size = size;
    }
    g_storage = storage;
    if (g_size >= kLargestFile) {
        return PDF_E_FILE;
    }
    return 0;
}

int pdf_file_close() {
    if (!g_storage) {
        return 0;
    }
    InputStorage* storage = g_storage;
    const int position = g_position;
    const bool through_storage = g_fd < 0;
    g_storage = nullptr;
    g_fd = -1;
    g_position = -1;
    g_size = 0;
    g_identity = PdfFileIdentity{};
    if (through_storage) {
        try {
            if (storage->seek_from_begin(position) != position) {
                return -1;
            }
        } catch (const RstStatus&) {
            return -1;
        }
    }
    return 0;
}

bool pdf_file_is_open() {
    return g_storage != nullptr;
}

int64_t pdf_file_size() {
    return g_size;
}

const PdfFileIdentity& pdf_file_identity() {
    return g_identity;
}

PdfFileWindow* pdf_window_create(int64_t start, int64_t length, int capacity) {
    auto* w = static_cast<PdfFileWindow*>(pdf_alloc(sizeof(PdfFileWindow)));
    w->capacity = capacity;
    w->buffer = static_cast<uint8_t*>(pdf_alloc(size_t(capacity)));
    w->source.read_byte = window_read_byte;
    w->source.read_block = window_read_block;
    w->source.close = window_close;
    start = std::clamp<int64_t>(start, 0, g_size);
    w->range_start = start;
    w->limit = length < 0 ? g_size : std::min<int64_t>(g_size, start + std::min(length, g_size));
    w->buffer_start = w->buffer_end = w->position = start;
    w->last_fill = 0;
    return w;
}

int pdf_window_read_byte(PdfFileWindow* w) {
    if (w->position >= w->limit) {
        return -1;
    }
    if (w->position >= w->buffer_end || w->position < w->buffer_start) {
        refill(w, w->position, w->capacity);
        if (w->position >= w->buffer_end) {
            return -1;
        }
    }
    return w->buffer[w->position++ - w->buffer_start];
}

int pdf_window_read_block(PdfFileWindow* w, uint8_t* out, int n) {
    int copied = 0;
    while (copied < n && w->position < w->limit) {
        if (w->position >= w->buffer_end || w->position < w->buffer_start) {
            const int64_t left = std::min<int64_t>(n - copied, w->limit - w->position);
            if (left >= int64_t(w->capacity)) {
                // A large request goes straight into the caller's buffer.
                const int64_t got = read_at(w->position, out + copied, left);
                if (got < 0) {
                    pdf_fail_hard(PDF_E_FILE);
                }
                if (got == 0) {
                    break;
                }
                copied += int(got);
                w->position += got;
                continue;
            }
            refill(w, w->position, w->capacity);
            if (w->position >= w->buffer_end) {
                break;
            }
        }
        const int64_t room = std::min<int64_t>(w->buffer_end, w->limit) - w->position;
        const int take = int(std::min<int64_t>(room, n - copied));
        std::memcpy(out + copied, w->buffer + (w->position - w->buffer_start), size_t(take));
        copied += take;
        w->position += take;
    }
    return copied;
}

int pdf_window_previous_byte(PdfFileWindow* w) {
    if (w->position <= w->range_start) {
        return -1;
    }
    if (w->position <= w->buffer_start || w->position > w->buffer_end) {
        // Backwards, only the bytes before the position.
        const int64_t from = std::max<int64_t>(w->range_start, w->position - 1024);
        refill(w, from, w->position - from);
        if (w->position > w->buffer_end) {
            return -1;
        }
    }
    --w->position;
    return w->buffer[w->position - w->buffer_start];
}

void pdf_window_seek(PdfFileWindow* w, int64_t position) {
    w->position = std::clamp(position, w->range_start, w->limit);
    // The file does not change while it is open: bytes already in the
    // buffer need no second read.
    if (w->position >= w->buffer_start && w->position < w->buffer_end) {
        return;
    }
    refill(w, w->position, w->capacity);
}
