// PNG files from anywhere: libpng reads up to the image data through the
// reader's window; the reader refuses the file or gives a header of the
// image as it would be read.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_png.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1u << 20))
        return 0;
    ByteArrayInputStorage storage(data, int(size));
    std::unique_ptr<RstReadPNGHeader> h(RstReadPNG::private_header(&storage));
    if (!h)
        return 0;
    const RstHeader r = h->rst_header();
    if (h->status() < 1 || r.width < 1 || r.height < 1 || (r.bits != 1 && r.bits != 8) ||
        r.samples < 1 || r.samples > 4 || h->info()->result() > int(size))
        std::abort();
    if (r.has_colormap() && (r.colormap->entries() < 1 || r.colormap->entries() > 256))
        std::abort();
    (void)h->x_resolution();
    (void)h->y_resolution();
    return 0;
}
