// CALS headers from anywhere: the reader refuses them or gives a header
// whose sizes are those of an image.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_cals.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1u << 16))
        return 0;
    ByteArrayInputStorage storage(data, int(size));
    std::unique_ptr<RstReadCALSRasterHeader> h(RstReadCALSRaster::private_header(&storage));
    if (!h)
        return 0;
    const RstHeader r = h->rst_header();
    if (h->status() != 1 || h->result() != 2048 || storage.tell() != 2048 || r.width < 1 ||
        r.height < 1 || h->raster_type < 1 || h->raster_type > 4 || h->bit_order < 0 ||
        h->bit_order > 2)
        std::abort();
    return 0;
}
