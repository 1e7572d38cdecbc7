/*
 * Parses the headers and palette of a BMP file into a record and refuses files whose fields do not
 * fit together. RstReadBMP::private_header makes the record; its constructor reads the file
 * header, which leads on to the info header and from there to the palette, the storage position
 * moving forward throughout. Failures travel through the shared `status`, which starts at 1 and
 * takes the failure code. Once the record stands, rst_header turns its BMP fields into the
 * library's image header.
 */
#include "imaging/color/read_bmp_header.h"

#include <climits>
#include <new>

#include "imaging/core/data_io.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

namespace {

// Status codes of the header reader beyond the shared table.
constexpr int BMP_UNSUPPORTED = -14; // planes not 1, or a compression we do not read
constexpr int BMP_BAD_BIT_COUNT = RST_E_TIFF_HEADER; // -303: no image header for the bit count

bool known_bit_count(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24;
}

} // namespace

RstReadBMPHeader::RstReadBMPHeader(InputStorage* storage) {
    read_file_header(storage);
}

int RstReadBMPHeader::read_file_header(InputStorage* storage) {
    const int start = storage->tell();
    DataInput in(storage, 0);
    uint16_t magic = 0;
    in.read_values(&magic, 2);
    bfType = magic;
    if (bfType != RST_BMP_MAGIC) {
        status = RST_E_FORMAT;
        return 0;
    }
    in.set_byte_order(1);
    uint32_t size = 0, reserved = 0, offset = 0;
    if (!in.read_values(&size, 4) || !in.read_values(&reserved, 4) || !in.read_values(&offset, 4)) {
        status = RST_E_BROKEN; // a file that ends inside its header
        return 0;
    }
    bfSize = size;
    // The two 16-bit fields were read as one 32-bit value: 0x00020001 gives 1 here and 2 in
    // bfReserved2.
    bfReserved1 = uint16_t(reserved);
    bfReserved2 = uint16_t(reserved >> 16);
    bfOffBits = offset;
    // The outcome comes back in `status`, and the distance from `start` then covers both headers
    // and the palette.
    read_info_header(storage);
    return status > 0 ? storage->tell() - start : 0;
}

int RstReadBMPHeader::read_info_header(InputStorage* storage) {
    const int start = storage->tell();
    DataInput in(storage, 1);
    auto fail = [&](int code) {
        status = code;
        return 0;
    };
    uint32_t size = 0;
    if (!in.read_values(&size, 4)) {
        return fail(RST_E_BROKEN);
    }
    biSize = size;
    // Below 16 bytes the width and height are unsigned 16-bit values, and no field is read after
    // the bit count.
    core_header = biSize < 16 ? 1 : 0;
    // Between the 16-byte and the 40-byte forms every field is 4 bytes long.
    if (biSize > 16 && biSize < 40 && (biSize - 16) % 4 != 0) {
        // A size of 18 would leave 2 bytes for the loop below, whose unsigned subtraction of 4
        // would then wrap round.
        return fail(RST_E_BROKEN);
    }
    bool ok = true;
    if (core_header) {
        uint16_t w = 0, h = 0;
        ok = in.read_values(&w, 2) && in.read_values(&h, 2);
        biWidth = w;
        biHeight = h;
    } else {
        int32_t w = 0, h = 0;
        ok = in.read_values(&w, 4) && in.read_values(&h, 4);
        biWidth = w;
        biHeight = h;
    }
    uint16_t planes = 0, bit_count = 0;
    ok = ok && in.read_values(&planes, 2) && in.read_values(&bit_count, 2);
    if (!ok) {
        return fail(RST_E_BROKEN);
    }
    biPlanes = planes;
    biBitCount = bit_count;
    if (!core_header) {
        uint32_t* ladder[] = {&biCompression,   &biSizeImage, &biXPelsPerMeter,
                              &biYPelsPerMeter, &biClrUsed,   &biClrImportant};
        // The size field, width, height, planes and bit count fill the first 16 bytes. A 40-byte
        // header leaves 24, enough for all six fields; a 20-byte one leaves 4, so only
        // biCompression is read.
        uint32_t left = biSize - 16;
        for (uint32_t* field : ladder) {
            if (left == 0) {
                break;
            }
            uint32_t v = 0;
            if (!in.read_values(&v, 4)) {
                return fail(RST_E_BROKEN);
            }
            *field = v;
            left -= 4;
        }
        // Larger headers: their extra bytes are skipped.
        if (left != 0 && (left > uint32_t(INT_MAX) || storage->move(int(left)) != int(left))) {
            // A 124-byte header has 84 bytes left here. The INT_MAX test comes first because the
            // cast to int could not hold a larger remainder.
            return fail(RST_E_IO);
        }
    }
    // Sizes no image has: an empty or negative width, no rows, or a height
    // whose magnitude does not exist.
    if (biWidth <= 0 || biHeight == 0 || biHeight == INT32_MIN) {
        // rst_header relies on this when it negates a negative height.
        return fail(RST_E_BROKEN);
    }
    if (biPlanes != 1) {
        return fail(BMP_UNSUPPORTED);
    }
    if (!known_bit_count(biBitCount)) {
        return fail(BMP_BAD_BIT_COUNT);
    }
    // Zero stands for the full palette of the bit count, and for no palette at 16 and 24 bits.
    if (biClrUsed == 0) {
        biClrUsed = biBitCount == 1 ? 2 : biBitCount == 4 ? 16 : biBitCount == 8 ? 256 : 0;
    } else if (biBitCount > 8) {
        biClrUsed = 0; // a palette of a true-colour image is not read
    } else if (biClrUsed > (1u << biBitCount)) {
        // Only 1, 4 and 8 bits get this far, so the shift stays in range; 17 colours in a 4-bit
        // image fail.
        return fail(RST_E_BROKEN);
    }
    // A negative height means rows stored top down, which is refused together with run-length
    // data.
    if ((biCompression == RST_BI_RLE8 || biCompression == RST_BI_RLE4) && biHeight < 0) {
        return fail(RST_E_BROKEN);
    }
    if (biCompression != RST_BI_RGB && biCompression != RST_BI_RLE8 &&
        biCompression != RST_BI_RLE4) {
        return fail(BMP_UNSUPPORTED);
    }
    if (biClrUsed > 0) {
        // The palette must lie inside the file before anything is sized from it.
        const int64_t entry = core_header ? 3 : 4;
        const int64_t held = int64_t(storage->size()) - storage->tell();
        // At most 256 entries are possible by now: a full 8-bit palette needs 1024 bytes, or 768
        // after the short header.
        if (int64_t(biClrUsed) * entry > held) {
            return fail(RST_E_BROKEN);
        }
        if (!read_colormap(storage)) {
            if (status > 0 && palette) {
                return fail(RST_E_BROKEN);
            }
        }
    }
    // A zero offset is taken to mean that the pixels follow directly, so the position after the
    // headers and palette is used.
    if (bfOffBits == 0) {
        bfOffBits = uint32_t(storage->tell());
    }
    return status > 0 ? storage->tell() - start : 0;
}

bool RstReadBMPHeader::read_colormap(InputStorage* storage) {
    auto* map = new (std::nothrow) RstColormap(8, 3, int(biClrUsed));
    if (!map || !map->values()) {
        delete map;
        rst_report(RST_E_NOMEM, "RstReadBMPHeader::read_colormap()");
        return false;
    }
    RstCountedPtr<RstColormap> held(map);
    uint8_t* v = map->values();
    bool complete = true;
    for (uint32_t k = 0; k < biClrUsed && complete; ++k) {
        // The file holds blue, green, red and, after the longer header, a pad byte; the map takes
        // red, green, blue.
        int b = storage->get();
        int g = storage->get();
        int r = storage->get();
        int pad = core_header ? 0 : storage->get();
        complete = b >= 0 && g >= 0 && r >= 0 && pad >= 0;
        v[3 * k] = uint8_t(r);
        v[3 * k + 1] = uint8_t(g);
        v[3 * k + 2] = uint8_t(b);
    }
    // A palette cut short is a broken file, not one of white entries.
    palette = held;
    return complete;
}

RstHeader& RstReadBMPHeader::rst_header() {
    header.width = biWidth;
    // The sign, which tells the row order, is dropped here and stays only in biHeight.
    header.height = biHeight < 0 ? -biHeight : biHeight;
    header.bits = 0;
    header.samples = 0;
    switch (biBitCount) {
    case 1:
    case 4:
    case 8:
        header.bits = biBitCount;
        header.samples = 1;
        break;
    case 16:
        header.bits = 5;
        header.samples = 3;
        break;
    case 24:
        header.bits = 8;
        header.samples = 3;
        break;
    default:
        break;
    }
    header.sample_format = RST_SAMPLE_UINT;
    header.color_type = rst_color_type_rgb();
    header.encoding_form = biCompression == RST_BI_RGB ? RST_FORM_RAW : RST_ENCODE_BMP_RLE;
    header.colormap = palette;
    return header;
}

RstReadBMPHeader* RstReadBMP::private_header(InputStorage* storage) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstReadBMP");
        return nullptr;
    }
    auto* record = new (std::nothrow) RstReadBMPHeader(storage);
    if (!record) {
        rst_report(RST_E_NOMEM, "RstReadBMP");
        return nullptr;
    }
    // Copied because the record is deleted before the code is reported.
    const int status = record->status;
    if (status == 1) {
        return record;
    }
    delete record;
    if (status != RST_E_FORMAT) {
        rst_report(status, "RstReadBMP");
    }
    return nullptr;
}
