#include "imaging/formats/read_png.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/core/stream_bound.h"
#include "imaging/formats/private_header_answer.h"

using RstReadPNGInfo = RstReadPNGHeader::RstReadPNGInfo;

namespace {

constexpr int PNG_TRANSFORM_REFUSED = -14;

// --- libpng's callbacks ----------------------------------------------------
//
// libpng ends a failed step with a long jump to the recovery point of the
// step. The callbacks and the functions that hold recovery points hold no
// object with a destructor, and nothing in them throws: the jump would skip
// destructors, and an exception must not cross libpng's C frames.

void on_error(png_structp png, png_const_charp text) {
    auto* self = static_cast<RstReadPNGInfo*>(png_get_error_ptr(png));
    self->note_error(text, false);
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp text) {
    static_cast<RstReadPNGInfo*>(png_get_error_ptr(png))->note_warning(text);
}

// libpng never parses bytes it was not given: a short read is an error.
void on_read(png_structp png, png_bytep data, size_t n) {
    auto* self = static_cast<RstReadPNGInfo*>(png_get_io_ptr(png));
    if (!self->read_bytes(data, n)) {
        self->note_error(nullptr, true);
        png_error(png, "the file ends early");
    }
}

png_voidp capped_malloc(png_structp png, png_alloc_size_t size) {
    auto* self = static_cast<RstReadPNGInfo*>(png_get_mem_ptr(png));
    return size > self->allocation_cap() ? nullptr : std::malloc(size);
}

void capped_free(png_structp, png_voidp block) {
    std::free(block);
}

// Signature and every chunk before the image data; false when libpng gave up.
bool read_chunks(png_structp png, png_infop info, RstReadPNGInfo* self) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, self, on_read);
    png_read_info(png, info);
    return true;
}

// The transformations under which the image would be read, in libpng's
// order, and the info updated to describe the transformed image.
bool set_transformations(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    png_set_strip_16(png);
    if (depth == 2 || depth == 4 || (depth == 1 && type == PNG_COLOR_TYPE_PALETTE)) {
        png_set_packing(png);
    }
    if (depth == 2 || depth == 4) {
        png_set_expand(png);
    }
    png_color_16p file_background = nullptr;
    if (png_get_bKGD(png, info, &file_background) != 0 && file_background) {
        png_set_background(png, file_background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
        png_color_16 white{};
        white.index = 0;
        white.red = white.green = white.blue = white.gray = 255;
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    double file_gamma = 0.45455;
    int intent = 0;
    double stated = 0;
    if (png_get_sRGB(png, info, &intent) == 0 && png_get_gAMA(png, info, &stated) != 0) {
        file_gamma = stated;
    }
    png_set_gamma(png, 2.2, file_gamma);
    png_read_update_info(png, info);
    return true;
}

// Copies at most `size` - 1 bytes of a text and ends it, without allocating.
void keep_text(char* out, size_t size, const char* text) {
    size_t n = 0;
    for (; text && text[n] && n + 1 < size; ++n) {
        out[n] = text[n];
    }
    out[n] = '\0';
}

} // namespace

// --- info record -----------------------------------------------------------

RstReadPNGInfo::RstReadPNGInfo(InputStorage* storage) {
    view_.reset(new (std::nothrow) NestedInputStorage(storage));
    if (!view_) {
        status_ = RST_E_NOMEM;
        return;
    }
    read();
}

RstReadPNGInfo::~RstReadPNGInfo() {
    if (png_) {
        png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
}

void RstReadPNGInfo::read() {
    // Created with the version text of the libpng this is built with: libpng
    // refuses a read structure made for another release.
    // libpng takes a chunk's length from the file and allocates it before
    // it reads the chunk (after a mere warning when it is too large): a
    // file of a hundred bytes could ask for gigabytes. No chunk can be
    // longer than the file, and libpng inflates texts and profiles to
    // 8,000,000 bytes at most, so no allocation need be larger than both.
    allocation_cap_ = std::max<size_t>(size_t(view_->size()), size_t(8) << 20) + 4096;
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, this, on_error, on_warning, this,
                                    capped_malloc, capped_free);
    if (!png_) {
        status_ = RST_E_NOMEM;
        return;
    }
    info_ = png_create_info_struct(png_);
    if (!info_) {
        status_ = RST_E_NOMEM;
        return;
    }
    if (!read_chunks(png_, info_, this)) {
        status_ = RST_E_FORMAT;
        return;
    }
    if (!set_transformations(png_, info_)) {
        status_ = PNG_TRANSFORM_REFUSED;
        return;
    }
    result_ = view_->tell();
    if (warned_) {
        warning_ = first_warning_;
        status_ = STATUS_WARNING;
    }
}

bool RstReadPNGInfo::read_bytes(uint8_t* data, size_t n) {
    while (n > 0) {
        const int want = n > size_t(INT_MAX) ? INT_MAX : int(n);
        const int got = view_->read(data, want);
        if (got <= 0) {
            return false;
        }
        data += got;
        n -= size_t(got);
    }
    return true;
}

void RstReadPNGInfo::note_error(const char*, bool short_read) {
    short_read_ = short_read_ || short_read;
    status_ = short_read_ ? RST_E_IO : 0;
}

void RstReadPNGInfo::note_warning(const char* text) {
    if (!warned_) {
        keep_text(first_warning_, sizeof first_warning_, text);
    }
    warned_ = true;
}

RstHeader RstReadPNGInfo::rst_header() const {
    RstHeader h;
    if (!png_ || !info_ || status_ <= 0) {
        return h;
    }
    const int type = png_get_color_type(png_, info_);
    h.width = int(png_get_image_width(png_, info_));
    h.height = int(png_get_image_height(png_, info_));
    h.bits = png_get_bit_depth(png_, info_);
    h.samples = png_get_channels(png_, info_);
    h.sample_format = RST_SAMPLE_UINT;
    h.encoding_form = RST_ENCODE_PNG;
    h.color_type = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA
                       ? rst_color_type_gray()
                       : rst_color_type_rgb();
    png_colorp palette = nullptr;
    int entries = 0;
    if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png_, info_, &palette, &entries) != 0 &&
        palette && entries > 0) {
        auto* map = new (std::nothrow) RstColormap(8, 3, entries);
        if (!map || !map->values()) {
            delete map;
            rst_report(RST_E_NOMEM, "RstReadPNGHeader::RstReadPNGInfo::rst_header()");
            return h;
        }
        uint8_t* v = map->values();
        for (int k = 0; k < entries; ++k) {
            v[3 * k] = palette[k].red;
            v[3 * k + 1] = palette[k].green;
            v[3 * k + 2] = palette[k].blue;
        }
        h.colormap = RstCountedPtr<RstColormap>(map);
    }
    return h;
}

int RstReadPNGInfo::resolution(bool x) const {
    png_uint_32 px = 0, py = 0;
    int unit = 0;
    if (!png_ || !info_ || status_ <= 0 || png_get_pHYs(png_, info_, &px, &py, &unit) == 0 ||
        unit != PNG_RESOLUTION_METER) {
        return 0;
    }
    return int((x ? px : py) * 0.0254 + 0.5);
}

int RstReadPNGInfo::x_resolution() const {
    return resolution(true);
}

int RstReadPNGInfo::y_resolution() const {
    return resolution(false);
}

// --- header ----------------------------------------------------------------

RstReadPNGHeader::RstReadPNGHeader(InputStorage* storage) {
    auto* info = new (std::nothrow) RstReadPNGInfo(storage);
    if (!info) {
        rst_report(RST_E_NOMEM, "RstReadPNGHeader::RstReadPNGHeader()");
        return;
    }
    info_ = RstCountedPtr<RstReadPNGInfo>(info);
}

RstHeader RstReadPNGHeader::rst_header() const {
    return info_ ? info_->rst_header() : RstHeader();
}

RstReadPNGHeader* RstReadPNG::private_header(InputStorage* storage) {
    static const char* const where = "RstReadPNG";
    if (!rst_private_header_storage(storage, where)) {
        return nullptr;
    }
    RstReadPNGHeader* record = new (std::nothrow) RstReadPNGHeader(storage);
    const std::string detail = record ? record->warning() : std::string();
    return rst_private_header_answer(record, where, detail);
}
