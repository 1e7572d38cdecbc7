/*
 * Loops over read, moving the pointer and the remaining count, until the buffer is full.
 */
#include "base/read_all.h"

#include <unistd.h>

#include <cerrno>

namespace kv {

bool ReadAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            // read leaves errno alone at end of file, so an old value would look like a failure.
            errno = 0;
            return false;
        }
        p += r;
        n -= size_t(r);
    }
    return true;
}

} // namespace kv
