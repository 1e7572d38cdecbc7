// Fuzz target of the TIFF readers: the header of a page (0 to 3, 0 reading
// the whole chain) at level 1 or 3, then the page reader of that page (and
// of every page of the chain) read to its end within a budget of bytes. The
// first byte picks the page (low two bits) and the level (bit 2); it is not
// passed on. Every read must stay within the line size the reader gave.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/read_tiff.h"
#include "tests/support/fuzz/quiet_status.h"

namespace {

constexpr uint64_t kBudget = uint64_t(1) << 24;

void read_page(InputStorage& storage, RstTIFF6Header* record, uint64_t& budget) {
    // A page may have lines of up to 2^31 - 1 bytes, and its decoders keep
    // a few of them: pages whose lines pass the budget are only probed.
    const uint64_t raw = uint64_t(record->bytes_per_row());
    const uint64_t runs = (uint64_t(record->image_width) + 1) / 2 * 8 + 8;
    if (raw > budget / 4 || runs > budget / 4) {
        return;
    }
    RstNodePtr node(RstReadTIFF::create(&storage, record));
    auto* reader = node.as<RstRead>();
    if (!reader) {
        return;
    }
    RstHeader h(*reader);
    const int n = reader->line_bytes();
    if (n < 0) {
        std::abort();
    }
    std::vector<uint8_t> line(size_t(n) + 16, 0xA5);
    for (int y = 0; y < h.height && budget > uint64_t(n) + 1; ++y) {
        int got = reader->read(line.data());
        if (got < 0 || got > n || line[size_t(n)] != 0xA5) {
            std::abort();
        }
        if (got == 0) {
            break;
        }
        budget -= uint64_t(n) + 1;
    }
    reader->reset();
    reader->read(line.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size < 1 || size > (1 << 20)) {
        return 0;
    }
    const uint32_t page = data[0] & 3;
    const int8_t level = (data[0] & 4) ? 3 : 1;
    ByteArrayInputStorage storage(data + 1, int(size - 1));
    std::unique_ptr<RstReadTIFFHeader> header(RstReadTIFF::private_header(&storage, page, level));
    if (!header) {
        return 0;
    }
    const RstHeader* h = header->header();
    (void)h;
    header->x_dpi();
    uint64_t budget = kBudget;
    int pages = 0;
    for (RstReadTIFFFXHeader* p = header.get(); p && pages < 4; p = p->next_page(), ++pages) {
        if (p->status > 0) {
            read_page(storage, p, budget);
        }
    }
    return 0;
}
