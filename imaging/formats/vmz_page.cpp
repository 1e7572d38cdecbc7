/*
 * Brings a caller's page description into the writer's own codes, fills in missing sizes, checks
 * image limits and converts pixels to paper units. At a scale of 100 percent these units are
 * hundredths of a millimetre.
 */
#include "imaging/formats/vmz_page.h"

#include <cmath>
#include <cstdint>

namespace {

// Half of the change in size goes to the margin, which keeps the content centred. A size of 2000
// becomes 3000 with 500 more margin; 60000 becomes 50000 with 5000 less, which can make the margin
// negative.
void clamp_page(int& size, int& margin) {
    if (size < 3000) {
        margin += (3000 - size) / 2;
        size = 3000;
    } else if (size > 50000) {
        margin += (50000 - size) / 2; // truncated toward zero
        size = 50000;
    }
}

} // namespace

// Run it once per block: a second run would turn colour 1 back into 0. After -1 the block may
// already be partly changed.
int vmz_normalise(VmzDataBlock& block) {
    VmzInfo& info = block.info;
    VmzPageValues& page = block.page;
    if (info.colour == 0 || info.colour == 1) {
        info.colour = 0;
    } else if (info.colour == 2) {
        info.colour = 1;
    } else {
        return -1;
    }
    switch (info.compression) {
    case 0:
        break;
    case 3:
        info.compression = VMZ_MH;
        break;
    case 4:
        info.compression = VMZ_MMR;
        break;
    case 7:
        info.compression = VMZ_JPEG;
        break;
    case 100:
        info.compression = VMZ_IMS;
        break;
    default:
        return -1;
    }
    // Written as a negation so that NaN also falls back to 200.
    if (!(info.x_resolution >= 7)) {
        info.x_resolution = 200;
    }
    if (!(info.y_resolution >= 7)) {
        info.y_resolution = 200;
    }
    // Zero asks for a derived size, which needs the resolution settled above: 1700 pixels at 100
    // percent and 200 dpi give 21590 plus the margins.
    if (page.page_width == 0) {
        page.page_width = page.left + page.right +
                          VmzPage::paper_size(info.width, page.x_scale, info.x_resolution);
    }
    if (page.page_height == 0) {
        page.page_height = page.top + page.bottom +
                           VmzPage::paper_size(info.height, page.y_scale, info.y_resolution);
    }
    clamp_page(page.page_width, page.left);
    clamp_page(page.page_height, page.top);
    return 0;
}

int VmzPage::check_image(const VmzInfo& info) {
    if (info.width < 1 || info.width > 65535 || info.height < 1 || info.height > 65535) {
        return -1;
    }
    if (info.colour != 0 && info.colour != 1) {
        return -1;
    }
    // Every size is written as a 32-bit element.
    if (info.size < 0 || info.size > INT32_MAX) {
        return -1;
    }
    switch (info.compression) {
    case VMZ_MH:
    case VMZ_MMR:
        // The product needs 64 bits: 60000 × 40000 passes the int range, and its 300000000 bytes
        // are refused.
        if (info.bits != 1 || info.samples != 1 || info.width < 9 || info.height < 2 ||
            int64_t(info.width) * info.height / 8 > 262144000) {
            return -1;
        }
        break;
    case VMZ_JPEG:
    case VMZ_IMS:
        if (info.bits != 8 || (info.samples != 1 && info.samples != 3) || info.size > 52428800 ||
            info.width > 65500 || info.height > 65500) {
            return -1;
        }
        break;
    case VMZ_RAW:
        break;
    default:
        return -1;
    }
    return 0;
}

int32_t VmzPage::paper_size(int pixels, double scale, double resolution) {
    const double v = double(pixels) * scale * 25.4 / resolution;
    // Saturates, since casting a larger double to int32_t is undefined; otherwise the fraction is
    // dropped.
    return v >= INT32_MAX ? INT32_MAX : int32_t(v);
}

int32_t VmzPage::thumb_paper_size(int pixels) {
    // Each pixel is 203.2 units, so 106 pixels give 21539.
    return int32_t(double(pixels) * 100 * 25.4 / 12.5);
}
