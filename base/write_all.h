// Writing a whole buffer to a descriptor: write(2) may take only part of it
// (a pipe, a signal, a file system near full), and every caller that keeps a
// file needs all of it or a clear failure.
#pragma once

#include <cstddef>

namespace kv {

// Writes all n bytes of data to fd, retrying short writes and EINTR. False
// with errno set when a write fails (ENOSPC when the descriptor takes no
// more bytes); what was written before the failure stays written.
bool WriteAll(int fd, const void* data, size_t n);

} // namespace kv
