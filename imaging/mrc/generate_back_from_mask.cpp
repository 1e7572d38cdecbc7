/*
 * Replaces the masked pixels of a Lab image by a local mean, one line per read(). The base's
 * advance() moves three rings together, for the image, the widened mask and the plain mask, and
 * read() works on their rows. A pixel is painted where the widened mask is 255, while only mask
 * value 0 counts as paper for the mean; a value between the two leaves the pixel as it is and out
 * of the sums.
 */
#include "imaging/mrc/generate_back_from_mask.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstGenerateBackFromMask* RstGenerateBackFromMask::create(RstRoot* image, RstRoot* widened,
                                                         RstRoot* mask,
                                                         const RstFilterWindow& window) {
    const char* where = "RstGenerateBackFromMask::create()";
    RstInputGuard guard(image, widened, mask);
    // At most 65536 window pixels keep each sum in read() at or below 65536 * 255 = 16711680, well
    // inside 32 bits.
    const bool window_ok = window.width > 0 && window.height > 0 && window.width <= 256 &&
                           window.height <= 256 && window.anchor_x < window.width &&
                           window.anchor_y < window.height;
    if (!rst_require_readers({image, widened, mask}, where, window_ok)) {
        return nullptr;
    }
    const RstHeader i(*image), w(*widened), m(*mask);
    const bool ok = rst_filter_input_ok(i, 3) && i.sample_format == RST_SAMPLE_UINT &&
                    i.color_type && i.color_type->is_lab() && rst_filter_input_ok(w, 1) &&
                    rst_filter_input_ok(m, 1) && w.width == i.width && w.height == i.height &&
                    m.width == i.width && m.height == i.height;
    if (!ok) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstGenerateBackFromMask({image, widened, mask}, window), guard);
}

int RstGenerateBackFromMask::read(uint8_t* line) {
    if (!advance()) {
        return 0;
    }
    uint8_t* const* image = rings_->rows(0);
    uint8_t* const* widened = rings_->rows(1);
    uint8_t* const* mask = rings_->rows(2);
    const uint32_t ww = window_.width, wh = window_.height;
    const uint32_t ax = window_.anchor_x, ay = window_.anchor_y;
    // Set anew for each line, so no colour is carried down from the line above.
    uint8_t running[3] = {255, 128, 96};
    for (uint32_t x = 0; x < width_; ++x) {
        uint8_t* out = line + size_t(x) * 3;
        // Ring rows start `ax` columns left of the image, so the pixel itself lies at x + ax and
        // its window begins at x.
        if (widened[ay][x + ax] != 255) {
            std::memcpy(out, image[ay] + size_t(x + ax) * 3, 3);
            continue;
        }
        // Paper under the widened mask first, else under the plain mask.
        for (uint8_t* const* under : {widened, mask}) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t n = 0;
            for (uint32_t r = 0; r < wh; ++r) {
                const uint8_t* u = under[r] + x;
                const uint8_t* p = image[r] + size_t(x) * 3;
                for (uint32_t j = 0; j < ww; ++j) {
                    if (u[j] == 0) {
                        sum[0] += p[3 * j];
                        sum[1] += p[3 * j + 1];
                        sum[2] += p[3 * j + 2];
                        ++n;
                    }
                }
            }
            if (n > 0) {
                for (int s = 0; s < 3; ++s) {
                    // The mean is rounded to nearest through 12 fraction bits: a sum of 301 over 2
                    // pixels gives 616448, plus 2048 is 618496, and / 4096 is 151. The product can
                    // pass 32 bits, hence the cast.
                    running[s] = uint8_t((uint64_t(sum[s]) * 4096 / n + 2048) / 4096);
                }
                break;
            }
        }
        std::memcpy(out, running, 3);
    }
    ++delivered_;
    return line_bytes_;
}
