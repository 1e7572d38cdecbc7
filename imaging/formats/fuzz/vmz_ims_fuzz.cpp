// The Vmz writer's IMS input over outside bytes: the first byte chooses how
// the stream is split into pieces, the rest is the stream. A complete stream
// is then ended as the engine ends it, its declared size taken from its own
// header so that the thumbnail path runs too.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/vmz_disk.h"
#include "imaging/formats/vmz_ims_parse.h"
#include "imaging/formats/vmz_page.h"
#include "imaging/formats/vmz_thumb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t piece = size_t(data[0]) * 13 + 1;
    ++data, --size;
    VmzDisk store, image;
    if (store.open() != 0 || image.open() != 0) {
        return 0;
    }
    VmzImsParse parse(store, image);
    parse.start();
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(piece, size - at);
        if (parse.put(data + at, n) != VmzImsParse::IMS_OK) {
            break;
        }
        at += n;
    }
    LzhEncoder encoder;
    if (encoder.init() != 0) {
        return 0;
    }
    VmzThumb thumb(&encoder);
    VmzInfo declared;
    declared.width = parse.header().X_dim;
    declared.height = parse.header().Y_dim;
    declared.x_resolution = declared.y_resolution = 200;
    VmzPage page;
    parse.finish(page, thumb, declared);
    return 0;
}
