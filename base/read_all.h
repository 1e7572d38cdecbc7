// Reading a whole buffer from a descriptor: read(2) may give only part of
// it (a pipe, a socket, a signal), and a reader of length-prefixed messages
// needs all of it or a clear end.
#pragma once

#include <cstddef>

namespace kv {

// Reads exactly n bytes from fd into data, retrying short reads and EINTR.
// False when the other end ends first (errno is then 0) or a read fails
// (errno set); the bytes read before stay in data.
bool ReadAll(int fd, void* data, size_t n);

} // namespace kv
