// BMP files from anywhere: the header reader either refuses them or gives a
// header whose lines and palette the file can actually hold.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/color/read_bmp_header.h"
#include "imaging/core/byte_array_storage.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1u << 20))
        return 0;
    ByteArrayInputStorage storage(data, int(size));
    std::unique_ptr<RstReadBMPHeader> record(RstReadBMP::private_header(&storage));
    if (!record || record->status <= 0)
        return 0;
    RstHeader& h = record->rst_header();
    if (h.width <= 0 || h.height <= 0 || h.raw_line_bytes() <= 0)
        std::abort();
    if (h.has_colormap() && (h.colormap->entries() < 1 || h.colormap->entries() > 256))
        std::abort();
    return 0;
}
