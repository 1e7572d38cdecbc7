/*
 * Repeats write until nothing is left, moving the pointer past what each call took, so a short
 * write resumes at the first unwritten byte.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kv {

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace kv
