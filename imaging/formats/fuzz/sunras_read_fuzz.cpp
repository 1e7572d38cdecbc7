// Sun raster files from anywhere, read through the whole pipeline line by
// line: plain lines come whole or not at all (the run-length decoder ends
// coded data cut inside a line with the part it has, after its report); the
// first byte of the input chooses a skip before the lines, to run the skip
// path too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/formats/read_sunras.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint32_t skip = data[0] & 7;
    ++data, --size;
    ByteArrayInputStorage storage(data, int(size));
    RstNodePtr last(RstReadSunras::create(&storage, nullptr));
    auto* reader = dynamic_cast<RstRead*>(last.get());
    if (!reader)
        return 0;
    RstHeader h(*last.get());
    RstOwnerPtr<RstSunrasHeader> sun;
    {
        ByteArrayInputStorage again(data, int(size));
        sun.reset(RstReadSunras::private_header(&again));
    }
    const bool coded = sun && sun->type == 2;
    const int64_t line = h.raw_line_bytes();
    // Lines no file of this size could fill are not read: a header may ask
    // for gigabytes the data does not hold.
    if (h.width < 1 || h.height < 1 || line < 1 || line > (1 << 22) ||
        line * h.height > int64_t(size) * 256 + (1 << 16))
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(line));
    if (skip && reader->skip(skip) > skip)
        std::abort();
    for (int y = 0; y < h.height; ++y) {
        const int n = reader->read(buffer.data());
        if (n == 0)
            break;
        if (n > int(line) || (n != int(line) && !coded))
            std::abort();
    }
    reader->reset();
    (void)reader->read(buffer.data());
    return 0;
}
