/*
 * Backs the engine's write callbacks with a byte vector, so that tests can inspect what the
 * encoder emits and make its writes fail at a chosen point. encode() passes the stream as the
 * callbacks' user pointer and takes one engine through create, start, lines and destroy.
 * find_bytes() can then look for a sequence in the collected bytes.
 */
#include "imaging/jpeg/tests/jpeg_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jpegtest {

namespace {

int mem_put_byte(void* user, int byte) {
    auto* s = static_cast<MemoryStream*>(user);
    // The limit is compared with the position, not the vector's size, so bytes below it can still
    // be rewritten after a seek back.
    if (s->pos >= s->fail_after) {
        return 0;
    }
    // mem_seek() keeps pos within the size, so a write either appends or overwrites one byte and
    // leaves no gap.
    if (s->pos == s->bytes.size()) {
        s->bytes.push_back(static_cast<uint8_t>(byte));
    } else {
        s->bytes[s->pos] = static_cast<uint8_t>(byte);
    }
    ++s->pos;
    return 1;
}

int32_t mem_write(void* user, const void* buffer, int32_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    for (int32_t i = 0; i < n; ++i) {
        if (!mem_put_byte(user, b[i])) {
            return i;
        }
    }
    return n;
}

int32_t mem_tell(void* user) {
    return static_cast<int32_t>(static_cast<MemoryStream*>(user)->pos);
}

int mem_seek(void* user, int32_t p) {
    auto* s = static_cast<MemoryStream*>(user);
    if (p < 0 || static_cast<size_t>(p) > s->bytes.size()) {
        return -1;
    }
    s->pos = static_cast<size_t>(p);
    return 0;
}

} // namespace

RstJPEGEngineIO MemoryStream::io() const {
    return RstJPEGEngineIO{mem_put_byte, mem_write, mem_tell, mem_seek, nullptr, nullptr};
}

int encode(const EncodeParams& p, const std::vector<uint8_t>& pixels, MemoryStream& out) {
    RstJPEGEngineIO io = out.io();
    int status = 0;
    int declared = p.declared_height < 0 ? p.height : p.declared_height;
    RstJPEGEngine* e = rst_jpeg_enc_create(
        &io, nullptr, p.hook, &out, static_cast<uint16_t>(p.width), static_cast<uint16_t>(declared),
        200, 200, p.components, p.kind, p.quality, p.rgb, nullptr, nullptr, &status);
    if (!e) {
        return status;
    }
    int r = rst_jpeg_enc_start(e);
    int lines = p.lines < 0 ? p.height : p.lines;
    size_t stride = static_cast<size_t>(p.width) * p.components;
    for (int y = 0; r == 1 && y < lines; ++y) {
        r = rst_jpeg_enc_put_line(e, pixels.data() + stride * y);
    }
    // Destroy runs even after a failed start or line, so the engine is released; its result counts
    // only if the earlier steps gave 1.
    int d = rst_jpeg_enc_destroy(e);
    return r != 1 ? r : d;
}

long find_bytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from) {
    if (needle.empty() || hay.size() < needle.size()) {
        return -1;
    }
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

} // namespace jpegtest
