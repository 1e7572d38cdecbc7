#include "imaging/pdfread/pdf_file_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

int g_fd = -1;
int64_t g_size = 0;

// The storages of the library count positions in 32 bits: a file of 2 GiB
// or more cannot be read through them and is refused here too.
constexpr int64_t kLargestFile = INT32_MAX;

void refill(PdfFileWindow* w, int64_t at) {
    w->buffer_start = at;
    w->buffer_end = at;
    w->last_fill = 0;
    const int64_t want = std::min<int64_t>(sizeof w->buffer, g_size - at);
    if (want <= 0) {
        return;
    }
    ssize_t got;
    do {
        got = ::pread(g_fd, w->buffer, size_t(want), off_t(at));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        pdf_fail_hard(PDF_E_FILE);
    }
    w->buffer_end = at + got;
    w->last_fill = int(got);
}

int window_read_byte(PdfSource* s) {
    return pdf_window_read_byte(reinterpret_cast<PdfFileWindow*>(s));
}

int window_read_block(PdfSource* s, uint8_t* out, int n) {
    return pdf_window_read_block(reinterpret_cast<PdfFileWindow*>(s), out, n);
}

void window_close(PdfSource*) {}

} // namespace

int pdf_file_open(const char* path) {
    if (g_fd >= 0) {
        pdf_file_close();
    }
    // Not blocking on a FIFO or a device, and only a regular file is read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    g_fd = fd;
    g_size = st.st_size;
    if (g_size >= kLargestFile) {
        return PDF_E_FILE;
    }
    return 0;
}

int pdf_file_close() {
    if (g_fd < 0) {
        return 0;
    }
    const int fd = g_fd;
    g_fd = -1;
    g_size = 0;
    return ::close(fd) == 0 ? 0 : -1;
}

bool pdf_file_is_open() {
    return g_fd >= 0;
}

int64_t pdf_file_size() {
    return g_size;
}

PdfFileWindow* pdf_window_create(int64_t start, int64_t length) {
    auto* w = static_cast<PdfFileWindow*>(pdf_alloc(sizeof(PdfFileWindow)));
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
        refill(w, w->position);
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
            if (left >= int64_t(sizeof w->buffer)) {
                // A large request goes straight into the caller's buffer.
                ssize_t got;
                do {
                    got = ::pread(g_fd, out + copied, size_t(left), off_t(w->position));
                } while (got < 0 && errno == EINTR);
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
            refill(w, w->position);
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
        refill(w, std::max<int64_t>(w->range_start, w->position - 1024));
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
    refill(w, w->position);
}
