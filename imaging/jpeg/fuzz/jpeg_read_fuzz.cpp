// Fuzz target of the JPEG readers: the header readers over the bytes, then
// full, scaled and luminance-only decodes of them, read from the reader or
// through the colour node to RGB over it (which takes RGB lines from the
// decoder). The first byte picks the scale, the output and the way the lines
// are read (it is not passed on).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"

namespace {

struct Quiet : RstObserver {
    int notify(void*, int* code, const std::string&) override { return *code; }
};

void decode(const uint8_t* data, size_t size, int scale, bool luminance, bool to_rgb) {
    ByteArrayInputStorage storage(data, int(size));
    RstReadJPEG23Option option;
    option.scale_denominator = scale;
    option.output_request = luminance ? rst_color_type_gray() : nullptr;
    RstNodePtr node(RstReadJPEG23::create(&storage, nullptr, &option));
    if (node && to_rgb) {
        node.reset(RstTransformColorTo::create(node.release(), rst_color_type_rgb()));
    }
    RstRead* r = node.as<RstRead>();
    if (!r) {
        return;
    }
    RstHeader h(*r);
    std::vector<uint8_t> line(size_t(r->line_bytes()) + 16);
    for (int y = 0; y < h.height; ++y) {
        if (r->read(line.data()) <= 0) {
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        delete rst_status_context()->replace_observer(new Quiet);
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > (1 << 20)) {
        return 0;
    }
    const uint8_t pick = data[0];
    ++data;
    --size;
    {
        ByteArrayInputStorage storage(data, int(size));
        RstReadJPEGHeader* h = RstReadJPEG::private_header(&storage);
        if (h) {
            (void)h->header();
            (void)h->x_resolution();
            delete h->create_option(nullptr);
            delete h;
        }
    }
    // Pages too large to decode quickly are left to the header readers.
    {
        ByteArrayInputStorage storage(data, int(size));
        RstReadJPEGHeader plain(&storage, false);
        if (int64_t(plain.frame.width) * plain.frame.height > (int64_t(1) << 22)) {
            return 0;
        }
    }
    static const int kScales[4] = {1, 2, 4, 8};
    decode(data, size, kScales[pick & 3], (pick & 4) != 0, (pick & 8) != 0);
    return 0;
}
