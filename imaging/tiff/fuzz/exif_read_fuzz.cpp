// Fuzz target of the Exif readers: the Exif header of the bytes as a JPEG
// file, else as a TIFF file; then its raster header and resolution, the
// main image and the thumbnail read within a budget of bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/tiff/read_exif.h"
#include "tests/support/fuzz/quiet_status.h"

namespace {

void read_image(RstRoot* made, uint64_t& budget) {
    RstNodePtr node(made);
    auto* reader = node.as<RstRead>();
    if (!reader) {
        return;
    }
    RstHeader h(*reader);
    const int n = reader->line_bytes();
    if (n < 0) {
        std::abort();
    }
    if (uint64_t(n) > budget / 4) {
        return;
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
}

bool record_fits(RstExifTIFFHeader* record, uint64_t budget) {
    return record && uint64_t(record->bytes_per_row()) < budget / 4 &&
           uint64_t(record->image_width) < budget / 16;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1 << 20)) {
        return 0;
    }
    ByteArrayInputStorage storage(data, int(size));
    std::unique_ptr<RstReadExifHeader> exif(RstReadExif::private_header(&storage));
    if (!exif) {
        return 0;
    }
    exif->raster_header();
    exif->x_dpi();
    exif->y_dpi();
    uint64_t budget = uint64_t(1) << 24;
    // A JPEG image beyond the budget is only opened.
    const RstHeader* h = exif->raster_header();
    const bool small_tiff = exif->is_tiff() && record_fits(exif->tiff_record(), budget);
    if (small_tiff ||
        (!exif->is_tiff() && uint64_t(h->width) * uint64_t(h->height) < (uint64_t(1) << 22))) {
        storage.seek_from_begin(0);
        read_image(exif->create_reader(&storage), budget);
    }
    RstExifTIFFHeader* record = exif->tiff_record();
    auto* tiff = dynamic_cast<RstReadExifTIFFHeader*>(record);
    // Thumbnails and TIFF images whose lines pass the budget are only probed.
    if (tiff && tiff->thumbnail() && uint64_t(tiff->thumbnail()->bytes_per_row()) < budget / 4 &&
        uint64_t(tiff->thumbnail()->image_width) < budget / 16) {
        read_image(tiff->thumbnail()->create_reader(tiff->storage()), budget);
    }
    return 0;
}
