/*
 * Turns requests and replies into bytes and back, and moves them over a descriptor as frames.
 * WireWriter and WireReader handle single values, low byte first; the request functions build and
 * parse whole bodies from them; write_frame and read_frame put a four-byte length before each
 * body. Reading treats its input as possibly short or malformed and reports that by returning
 * false or nullopt.
 */
#include "platform/com/marshal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/read_all.h"

namespace kv::com {

// For example, 0x01020304 goes out as 04 03 02 01, whatever the byte order of the machine.
void WireWriter::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(uint8_t(v >> (8 * i)));
}

void WireWriter::i16(int16_t v) {
    const auto u = uint16_t(v);
    bytes_.push_back(uint8_t(u));
    bytes_.push_back(uint8_t(u >> 8));
}

void WireWriter::guid(const GUID& g) {
    u32(g.Data1);
    i16(int16_t(g.Data2));
    i16(int16_t(g.Data3));
    for (uint8_t b : g.Data4)
        u8(b);
}

// The count is in UTF-16 units, not bytes. The count 0xFFFFFFFF marks a null BSTR, which keeps it
// distinct from an empty text.
void WireWriter::bstr(BSTR text) {
    if (!text) {
        u32(0xFFFFFFFFu);
        return;
    }
    const UINT n = SysStringLen(text);
    u32(n);
    for (UINT i = 0; i < n; ++i)
        i16(int16_t(text[i]));
}

bool WireReader::take(void* out, size_t n) {
    // Comparing with what is left avoids the overflow that pos_ + n could have. A failed take
    // leaves the position where it was.
    if (bytes_.size() - pos_ < n)
        return false;
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool WireReader::u8(uint8_t& v) {
    return take(&v, 1);
}

bool WireReader::u32(uint32_t& v) {
    uint8_t b[4];
    if (!take(b, 4))
        return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool WireReader::i32(int32_t& v) {
    uint32_t u = 0;
    if (!u32(u))
        return false;
    v = int32_t(u);
    return true;
}

bool WireReader::i16(int16_t& v) {
    uint8_t b[2];
    if (!take(b, 2))
        return false;
    v = int16_t(uint16_t(b[0] | b[1] << 8));
    return true;
}

bool WireReader::guid(GUID& g) {
    int16_t a = 0, b = 0;
    if (!u32(g.Data1) || !i16(a) || !i16(b))
        return false;
    g.Data2 = uint16_t(a);
    g.Data3 = uint16_t(b);
    for (uint8_t& x : g.Data4)
        if (!u8(x))
            return false;
    return true;
}

bool WireReader::bstr(Bstr& out) {
    out = Bstr();
    uint32_t n = 0;
    if (!u32(n))
        return false;
    if (n == 0xFFFFFFFFu)
        return true;
    // Checked before the string is allocated, so a large count in a short body costs no memory.
    // Dividing avoids overflow in n * 2: with 7 bytes left, 3 units pass and 4 do not.
    if (n > kMaxWireText || (bytes_.size() - pos_) / 2 < n)
        return false;
    std::u16string text(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) {
        int16_t u = 0;
        i16(u);
        text[i] = char16_t(uint16_t(u));
    }
    out = Bstr(text);
    // The null text has already returned above, so a null here means that the BSTR could not be
    // made.
    return out.get() != nullptr;
}

std::optional<SurrogateRequest> parse_surrogate_request(std::span<const uint8_t> body) {
    WireReader r(body);
    SurrogateRequest req;
    if (!r.u8(req.kind))
        return std::nullopt;
    if (req.kind == kRequestCreate) {
        if (!r.guid(req.clsid) || !r.guid(req.iid) || !r.at_end())
            return std::nullopt;
        return req;
    }
    if (req.kind == kRequestCall) {
        if (!r.u32(req.method))
            return std::nullopt;
        // The arguments start after the kind (1 byte) and the method (4 bytes), both just read
        // successfully. They stay undecoded here.
        req.arguments.assign(body.begin() + 5, body.end());
        return req;
    }
    return std::nullopt;
}

std::vector<uint8_t> create_request_body(REFCLSID clsid, REFIID iid) {
    WireWriter w;
    w.u8(kRequestCreate);
    w.guid(clsid);
    w.guid(iid);
    return w.take();
}

std::vector<uint8_t> call_request_body(uint32_t method, std::span<const uint8_t> arguments) {
    WireWriter w;
    w.u8(kRequestCall);
    w.u32(method);
    std::vector<uint8_t> body = w.take();
    body.insert(body.end(), arguments.begin(), arguments.end());
    return body;
}

namespace {
bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. Descriptors that
        // are not sockets fall back to write, which has no such flag.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

bool write_frame(int fd, std::span<const uint8_t> body) {
    if (body.size() > kMaxFrame)
        return false;
    const auto n = uint32_t(body.size());
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    // Header and body are separate writes, so callers sharing a descriptor must serialize them.
    // After a failure part of a frame may have been sent, and the stream cannot be used further.
    return write_all(fd, head, 4) && write_all(fd, body.data(), body.size());
}

bool read_frame(int fd, std::vector<uint8_t>& body) {
    uint8_t head[4];
    if (!kv::ReadAll(fd, head, 4))
        return false;
    const uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                       uint32_t(head[3]) << 24;
    // The length is checked before the buffer grows to it. The body is left unread, so the next
    // read would not start at a frame.
    if (n > kMaxFrame)
        return false;
    body.assign(n, 0);
    return kv::ReadAll(fd, body.data(), n);
}

} // namespace kv::com
