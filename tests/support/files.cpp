#include "tests/support/files.h"

#include <fstream>
#include <stdexcept>

namespace kv::test {

namespace {

// Whole reads of the stream's buffer: a byte-at-a-time iterator over a page
// of pixels costs an unoptimised test build most of a minute.
template <class Bytes> Bytes read_all(const std::string& path) {
    Bytes bytes;
    std::ifstream in(path, std::ios::binary);
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    return bytes;
}

} // namespace

std::vector<uint8_t> read_bytes(const std::string& path) {
    return read_all<std::vector<uint8_t>>(path);
}

std::string read_text(const std::string& path) {
    return read_all<std::string>(path);
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text) {
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace kv::test
