/*
 * Derives the fields of a BMP's headers and palette from an image header, then writes them in file
 * order. The constructors only compute: they leave a verdict in `status`, which the caller must
 * check before write_header(). The file-header class builds on the info-header class, so its
 * offsets rest on the palette count and image size already worked out there. Its write_header()
 * likewise puts its own bytes first and then calls the base one.
 */
#include "imaging/color/write_bmp_header.h"

#include <new>

#include "imaging/color/colormap_rgb.h"
#include "imaging/core/data_io.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

namespace {

// The largest file the storages can address (signed 32-bit positions).
constexpr uint64_t MAX_FILE_BYTES = uint64_t(INT32_MAX);

// Rounds the row's bits up to whole 32-bit words: 24 bits by 5 pixels is 120 bits, so (120 + 31) /
// 32 = 4 words, 16 bytes. The 64-bit types keep bit_count * width from overflowing.
uint64_t padded_row_bytes(uint64_t bit_count, uint64_t width) {
    return (bit_count * width + 31) / 32 * 4;
}

} // namespace

RstWriteDIBHeader::RstWriteDIBHeader(const RstHeader& h, uint32_t x_dpi, uint32_t y_dpi) {
    const RstColorType* type = h.color_type;
    const bool gray = type && type->is_gray();
    if (x_dpi == 0 || y_dpi == 0 || h.width <= 0 || h.height <= 0 ||
        (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_BMP_RLE) ||
        !(type && (type->is_gray() || type->is_gray_reverse() || type->is_rgb())) ||
        (h.has_colormap() && h.colormap->components() != 1 && h.colormap->components() != 3) ||
        h.sample_format != RST_SAMPLE_UINT || (h.bits != 1 && h.bits != 4 && h.bits != 8) ||
        (h.samples != 1 && h.samples != 3)) {
        // A refusal does not stop the constructor, so the code below must cope with a null colour
        // type and with zero or negative sizes.
        status = RST_E_HEADER;
    }
    biBitCount = uint16_t(h.bits * h.samples);
    core_header = 0;
    bfReserved1 = 0;
    bfReserved2 = 0;
    biSize = RST_BMP_INFO_HEADER_BYTES;
    biWidth = h.width;
    biHeight = h.height;
    biClrImportant = 0;
    biPlanes = 1;
    biXPelsPerMeter = rst_bmp_dpi_to_ppm(x_dpi);
    biYPelsPerMeter = rst_bmp_dpi_to_ppm(y_dpi);

    palette = h.colormap;
    if (h.has_colormap()) {
        biClrUsed = uint32_t(h.colormap->entries() > 0 ? h.colormap->entries() : 0);
    } else {
        // Without a colormap, one-sample images get a full gray ramp; 24-bit pixels hold their
        // colours directly, so the count is 0 and no ramp is made.
        biClrUsed = biBitCount == 1 ? 2 : biBitCount == 4 ? 16 : biBitCount == 8 ? 256 : 0;
        if (biClrUsed != 0) {
            create_gray_cmap(gray);
        }
    }

    // The sizes are tested first because a negative one cast to uint64_t would become a huge
    // number.
    const uint64_t image_bytes =
        h.width > 0 && h.height > 0
            ? padded_row_bytes(biBitCount, uint64_t(h.width)) * uint64_t(h.height)
            : 0;
    if (h.encoding_form == RST_FORM_RAW) {
        biCompression = RST_BI_RGB;
        // This may drop high bits, but any image that large fails the 64-bit test below or was
        // refused already, so a status of 1 implies an exact value.
        biSizeImage = uint32_t(image_bytes);
        // Rows, headers and palette must fit the 32-bit sizes of the file.
        if (status == 1 && image_bytes + RST_BMP_FILE_HEADER_BYTES + RST_BMP_INFO_HEADER_BYTES +
                                   uint64_t(biClrUsed) * 4 >
                               MAX_FILE_BYTES) {
            status = RST_E_INVALID;
        }
    } else if (h.encoding_form == RST_ENCODE_BMP_RLE) {
        biSizeImage = 0;
        if (biBitCount == 4) {
            biCompression = RST_BI_RLE4;
        } else if (biBitCount == 8) {
            biCompression = RST_BI_RLE8;
        } else {
            status = RST_E_HEADER;
        }
    }
}

// Uses the same formula as biSizeImage, so the rows laid down add up to the size recorded in the
// header.
uint32_t RstWriteDIBHeader::row_bytes() const {
    return uint32_t(padded_row_bytes(biBitCount, uint64_t(biWidth > 0 ? biWidth : 0)));
}

void RstWriteDIBHeader::create_gray_cmap(bool rising) {
    auto* map = new (std::nothrow) RstColormap(8, 3, int(biClrUsed));
    if (!map || !map->values()) {
        delete map;
        rst_report(RST_E_NOMEM, "RstWriteBMPHeader::create_gray_cmap()");
        return;
    }
    // The step spreads the ramp over the entries: two entries give 0 and 255, and 256 entries give
    // each value once.
    const int step = biBitCount == 1 ? 255 : biBitCount == 4 ? 16 : 1;
    uint8_t v = rising ? 0 : 255;
    uint8_t* out = map->values();
    for (uint32_t i = 0; i < biClrUsed; ++i) {
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
        // The cast wraps past the end of the range, as in 255 + 1 = 0, but only after the last
        // entry has been stored.
        v = uint8_t(rising ? v + step : v - step);
    }
    palette = RstCountedPtr<RstColormap>(map);
}

int RstWriteDIBHeader::write_header(OutputStorage* storage) {
    // Kept both to rewind after a failure and to count the bytes written.
    const int start = storage->tell();
    DataOutput out(storage, 1);
    uint32_t size = RST_BMP_INFO_HEADER_BYTES;
    int32_t width = biWidth;
    int32_t height = biHeight;
    uint16_t planes = biPlanes;
    uint16_t bit_count = biBitCount;
    uint32_t compression = biCompression;
    uint32_t size_image = biSizeImage;
    uint32_t x_ppm = biXPelsPerMeter;
    uint32_t y_ppm = biYPelsPerMeter;
    uint32_t clr_used = biClrUsed;
    uint32_t clr_important = biClrImportant;
    // The order and widths here are the file layout, 40 bytes in all. The chain stops at the first
    // failed write, so nothing lands behind a gap.
    bool ok = out.write_values(&size, 4) && out.write_values(&width, 4) &&
              out.write_values(&height, 4) && out.write_values(&planes, 2) &&
              out.write_values(&bit_count, 2) && out.write_values(&compression, 4) &&
              out.write_values(&size_image, 4) && out.write_values(&x_ppm, 4) &&
              out.write_values(&y_ppm, 4) && out.write_values(&clr_used, 4) &&
              out.write_values(&clr_important, 4);
    if (ok && palette && palette->values()) {
        const RstColormap& map = *palette;
        const bool one = map.components() < 3;
        for (int k = 0; ok && k < map.entries(); ++k) {
            // A one-component colormap is a gray: B = G = R.
            const int r = rst_colormap_component8(map, k, 0);
            const int g = one ? r : rst_colormap_component8(map, k, 1);
            const int b = one ? r : rst_colormap_component8(map, k, 2);
            // Four bytes an entry, blue first and a zero last; bfOffBits counts on this size.
            ok = storage->put(b) >= 0 && storage->put(g) >= 0 && storage->put(r) >= 0 &&
                 storage->put(0) >= 0;
        }
    }
    if (!ok) {
        // A short header or palette is a failed header, never a written one.
        storage->seek_from_begin(start);
        return 0;
    }
    return storage->tell() - start;
}

RstWriteBMPHeader::RstWriteBMPHeader(const RstHeader& h, uint32_t x_dpi, uint32_t y_dpi)
    : RstWriteDIBHeader(h, x_dpi, y_dpi) {
    const uint32_t entry = core_header ? 3 : 4;
    // Pixel rows start right after the palette: an 8-bit image with 256 entries has 256 * 4 + 40 +
    // 14 = 1078.
    bfOffBits = biClrUsed * entry + biSize + RST_BMP_FILE_HEADER_BYTES;
    if (h.encoding_form == RST_FORM_RAW) {
        // The sum cannot wrap when status is 1, since the base constructor has held the same total
        // to MAX_FILE_BYTES.
        bfSize = biClrUsed * entry + biSizeImage + biSize + RST_BMP_FILE_HEADER_BYTES;
    } else if (h.encoding_form == RST_ENCODE_BMP_RLE) {
        bfSize = 0;
    } else {
        status = RST_E_HEADER;
    }
}

int RstWriteBMPHeader::write_header(OutputStorage* storage) {
    DataOutput out(storage, 0);
    uint16_t magic = RST_BMP_MAGIC;
    if (!out.write_values(&magic, 2)) {
        return 0;
    }
    // The magic goes out under byte order 0 and all later fields under 1, so the switch has to
    // stand between them.
    out.set_byte_order(1);
    uint32_t size = bfSize;
    // Two 16-bit fields go out as one 32-bit value, the first in the low half.
    uint32_t reserved = uint32_t(bfReserved1) | uint32_t(bfReserved2) << 16;
    uint32_t offset = bfOffBits;
    if (!out.write_values(&size, 4) || !out.write_values(&reserved, 4) ||
        !out.write_values(&offset, 4)) {
        return 0;
    }
    int info = RstWriteDIBHeader::write_header(storage);
    // A failed info header must stay 0; adding the file header's bytes would make it look like
    // success.
    return info == 0 ? 0 : RST_BMP_FILE_HEADER_BYTES + info;
}
