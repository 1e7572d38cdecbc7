// Fuzz target of the JBIG readers: the input is read as a T.43 stream and,
// when it is not one, as a T.85 stream. Every delivered line must be the
// size the reader announced; the page is read to its end within a budget of
// lines and pixels.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/bilevel/read_jbig.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/status.h"
#include "tests/support/fuzz/quiet_status.h"

namespace {

template <class Reader> bool read_all(const uint8_t* data, size_t size) {
    ByteArrayInputStorage in(data, int(size));
    RstRead* r = Reader::create(&in, nullptr);
    if (!r) {
        return false;
    }
    RstHeader h;
    r->header(h);
    int n = r->line_bytes();
    if (n < 0 || n > (1 << 20) || h.width <= 0) {
        std::abort();
    }
    // A T.43 reader decodes a whole stripe of every plane at its first read,
    // and lines of data that has ended decode from zeros: a tiny stream can
    // announce hours of such work. Pages beyond the budget are opened only.
    // The work is counted in pixel decisions (eight per line byte) plus a
    // share for every line of every plane.
    if (uint64_t(h.height) * (uint64_t(n) * 8 + 256) > (uint64_t(1) << 24)) {
        r->end();
        return true;
    }
    std::vector<uint8_t> line(size_t(n) + 16, 0xA5);
    // Enough for every seed; a hostile height must not keep the fuzzer busy.
    uint64_t budget = uint64_t(1) << 24;
    for (uint32_t y = 0; y < uint32_t(h.height) && budget > uint64_t(n) * 8; ++y) {
        int got = r->read(line.data());
        if (got == 0) {
            break;
        }
        if (got != n || line[size_t(n)] != 0xA5) {
            std::abort();
        }
        budget -= uint64_t(n) * 8;
    }
    r->reset();
    r->read(line.data());
    r->end();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1 << 20)) {
        return 0;
    }
    if (!read_all<RstReadJBIGT43>(data, size)) {
        read_all<RstReadJBIGT85>(data, size);
    }
    return 0;
}
