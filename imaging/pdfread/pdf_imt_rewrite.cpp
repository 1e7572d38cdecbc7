/*
 * Converts a page's node list from device units to the pixels of one chosen image, then serialises
 * it. The rewrite picks the reference image, derives a scale from it, unites the boxes of the
 * placed images and stores that box in the header; a second pass adjusts each object relative to
 * the box. Since the nodes are changed in place, the rewrite is meant to run once per list and
 * before the stream is built. The page's own size and the box's origin leave through the geometry
 * record, not through the stream.
 */
#include "imaging/pdfread/pdf_imt_rewrite.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/core/status.h"
#include "imaging/pdfread/pdf_imt_nodes.h"

namespace {

bool placed(uint32_t type) {
    return type == 1 || type == 2 || type == 3 || type == 7 || type == 9;
}

bool in_int(double v) {
    // Both limits are excluded, and a NaN fails the comparisons, so it is refused too.
    return v > -2147483648.0 && v < 2147483647.0;
}

// Clears ok on failure but does not set it otherwise, so one flag can gather the outcome of
// several calls. Halves round away from zero: -2.5 gives -3.
int32_t rounded(double v, bool& ok) {
    const double r = std::round(v);
    if (!in_int(r)) {
        ok = false;
        return 0;
    }
    return int32_t(r);
}

// Bytes per sample row of an uncompressed 8-bit image by its colour space.
uint64_t channels(uint32_t space) {
    switch (space) {
    case 16: // DeviceGray
    case 18: // CalGray
        return 1;
    case 32: // DeviceRGB
    case 33: // CalRGB
    case 36: // Lab
        return 3;
    default:
        // An unlisted space yields a row of 0 bytes, which then fails the size check of any object
        // that has data.
        return 0;
    }
}

void put_word(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: the magic 0x746d692e comes out as 2e 69 6d 74, the text ".imt".
        out.push_back(uint8_t(w >> (8 * i)));
    }
}

// The object whose pixels the page is measured in: the first image mask or
// masked image, else the first other placed image; null when there is none.
PdfImtNode* reference_object(PdfImtNode* head, bool& thumbnail) {
    PdfImtNode* reference = nullptr;
    thumbnail = false;
    for (PdfImtNode* n = head->next; n && n->word_count == kImtObjectWords; n = n->next) {
        const uint32_t t = n->words[IMT_OBJECT_TYPE];
        // A type 2 or 3 object displaces an earlier reference of another type but not an earlier 2
        // or 3. With types 1, 3, 2 in the list, the 3 is chosen.
        if ((t == 2 || t == 3) && (!reference || (reference->words[IMT_OBJECT_TYPE] != 2 &&
                                                  reference->words[IMT_OBJECT_TYPE] != 3))) {
            reference = n;
        } else if ((t == 1 || t == 7 || t == 9) && !reference) {
            reference = n;
        }
        thumbnail = thumbnail || t == 6 || t == 8;
    }
    return reference;
}

// Pixels of the reference image per device pixel.
struct Scale {
    double x = 1;
    double y = 1;
};

// The union of the placed images' boxes in reference pixels.
struct Box {
    // Starts inside out, so the first object's minimum and maximum replace these values whatever
    // they are.
    int64_t x0 = std::numeric_limits<int64_t>::max(), y0 = x0;
    int64_t x1 = std::numeric_limits<int64_t>::min(), y1 = x1;
};

// Adds the object's box; false for one the canvas cannot box: rotated,
// skewed, mirrored, upside down (the canvas draws every image upright), or
// beyond 32 bits.
bool add_box(const uint32_t* w, const Scale& s, Box& box) {
    const float a = pdf_imt_float(w[IMT_CTM_A]);
    const float d = pdf_imt_float(w[IMT_CTM_D]);
    // Written as negated comparisons so that a NaN in a or d is refused along with the wrong sign.
    if (pdf_imt_float(w[IMT_CTM_B]) != 0 || pdf_imt_float(w[IMT_CTM_C]) != 0 || !(a > 0) ||
        !(d < 0)) {
        return false;
    }
    bool ok = true;
    // E and F hold signed integers, unlike A and D, which hold float bits.
    const int32_t x0 = rounded(double(int32_t(w[IMT_CTM_E])) * s.x, ok);
    const int32_t y1 = rounded(double(int32_t(w[IMT_CTM_F])) * s.y, ok);
    // As d is negative, F is the lower edge and y0 the upper one: F 500, d -200 and a scale of 2
    // give y1 = 1000 and y0 = 600. The sum is made in 64 bits, so two 32-bit terms cannot overflow
    // it.
    const int64_t y0 = int64_t(y1) + rounded(double(d) * s.y, ok);
    const int64_t x1 = int64_t(x0) + rounded(double(a) * s.x, ok);
    box.x0 = std::min<int64_t>(box.x0, x0);
    box.y0 = std::min<int64_t>(box.y0, y0);
    box.x1 = std::max<int64_t>(box.x1, x1);
    box.y1 = std::max<int64_t>(box.y1, y1);
    return ok;
}

// Measures the page in the reference object's pixels: the geometry and the
// header's words. RST_OK or the refusal.
int measure(PdfImtNode* head, const PdfImtNode* reference, Scale& s, PdfImtGeometry& g) {
    const float a = pdf_imt_float(reference->words[IMT_CTM_A]);
    const float d = pdf_imt_float(reference->words[IMT_CTM_D]);
    // Zero would divide below, and an infinite or NaN side would spoil every measure derived from
    // the scale.
    if (a == 0 || d == 0 || !std::isfinite(a) || !std::isfinite(d)) {
        return RST_E_HEADER;
    }
    // An image 1200 pixels wide placed over 600 device pixels gives a scale of 2.
    s.x = double(reference->words[IMT_W]) / std::fabs(double(a));
    s.y = double(reference->words[IMT_H]) / std::fabs(double(d));
    const double pw = std::trunc(double(head->words[IMT_X_DIM]) * s.x + 0.5);
    const double ph = std::trunc(double(head->words[IMT_Y_DIM]) * s.y + 0.5);
    if (!in_int(pw) || !in_int(ph)) {
        return RST_E_HEADER;
    }
    g.page_width = int32_t(pw);
    g.page_height = int32_t(ph);
    Box box;
    for (PdfImtNode* n = head->next; n && n->word_count == kImtObjectWords; n = n->next) {
        if (placed(n->words[IMT_OBJECT_TYPE]) && !add_box(n->words, s, box)) {
            return RST_E_HEADER;
        }
    }
    // Resolution scales with the pixels, so physical size is kept: 600 at a scale of 0.5 becomes
    // 300.
    const double xr = std::trunc(double(head->words[IMT_X_RES]) * s.x + 0.5);
    const double yr = std::trunc(double(head->words[IMT_Y_RES]) * s.y + 0.5);
    // Every range test comes before the first write to the header, so a refusal here leaves its
    // words as they were.
    if (!in_int(double(box.x1 - box.x0)) || !in_int(double(box.y1 - box.y0)) || !in_int(xr) ||
        !in_int(yr) || !in_int(double(box.x0)) || !in_int(double(box.y0))) {
        return RST_E_HEADER;
    }
    g.left = int32_t(box.x0);
    g.top = int32_t(box.y0);
    // From here on the header describes the box of the images; the page's size remains in g alone.
    head->words[IMT_X_DIM] = uint32_t(box.x1 - box.x0);
    head->words[IMT_Y_DIM] = uint32_t(box.y1 - box.y0);
    head->words[IMT_X_RES] = uint32_t(int32_t(xr));
    head->words[IMT_Y_RES] = uint32_t(int32_t(yr));
    return RST_OK;
}

// An object's row size, size check, colour space and type as the canvas
// reader takes them, and with `scale` its place relative to the box.
int rewrite_object(uint32_t* w, const Scale* scale, const PdfImtGeometry& g) {
    const uint32_t type = w[IMT_OBJECT_TYPE];
    const uint32_t compression = w[IMT_COMPRESSION];
    // One bit per pixel, rounded up to whole bytes: 10 pixels take 2 bytes. This stands for masks
    // and other objects that the next branch does not cover.
    uint64_t row = (uint64_t(w[IMT_W]) + 7) / 8;
    if ((type == 1 || type == 6) && compression == 1) {
        // Eight bits per channel: 100 pixels of DeviceRGB take 300 bytes, so with 50 rows the
        // object must hold 15000.
        row = uint64_t(w[IMT_W]) * channels(w[IMT_COLOR_SPACE]);
        w[IMT_ROW_BYTES] = uint32_t(row);
    }
    if (compression == 1 && row * uint64_t(w[IMT_H]) != uint64_t(w[IMT_NUM_BYTES])) {
        return RST_E_OPTION;
    }
    if ((type == 1 || type == 2 || type == 6) && compression == 32 &&
        (w[IMT_COLOR_SPACE] == 32 || w[IMT_COLOR_SPACE] == 33)) {
        w[IMT_COLOR_SPACE] = 38;
    }
    // Types 7 and 9 get opposite colour spaces for the same compression: uncompressed gives 2 here
    // and 1 for type 9, and compressions 16 and 17 swap the two.
    if ((type == 8 || type == 7) && w[IMT_COLOR_SPACE] == 16) {
        if (compression == 1) {
            w[IMT_COLOR_SPACE] = 2;
        } else if (compression == 16 || compression == 17) {
            w[IMT_COLOR_SPACE] = 1;
        }
    }
    if (type == 8) {
        w[IMT_OBJECT_TYPE] = 6;
    }
    // The tests use the type read at the start, so an object turned from 9 into 7 here does not
    // also go through the type 7 mapping above.
    if (type == 9) {
        w[IMT_OBJECT_TYPE] = 7;
        if (w[IMT_COLOR_SPACE] == 16) {
            if (compression == 1) {
                w[IMT_COLOR_SPACE] = 1;
            } else if (compression == 16 || compression == 17) {
                w[IMT_COLOR_SPACE] = 2;
            }
        }
    }
    if (placed(type) && scale) {
        bool ok = true;
        w[IMT_CTM_A] = pdf_imt_word(float(double(pdf_imt_float(w[IMT_CTM_A])) * scale->x));
        w[IMT_CTM_D] = pdf_imt_word(float(double(pdf_imt_float(w[IMT_CTM_D])) * scale->y));
        // The box's origin is taken off after scaling because it is already in reference pixels: E
        // 250 at a scale of 2 with left 500 gives 0.
        w[IMT_CTM_E] = uint32_t(rounded(double(int32_t(w[IMT_CTM_E])) * scale->x - g.left, ok));
        w[IMT_CTM_F] = uint32_t(rounded(double(int32_t(w[IMT_CTM_F])) * scale->y - g.top, ok));
        if (!ok) {
            return RST_E_HEADER;
        }
    }
    return RST_OK;
}

} // namespace

int pdf_imt_rewrite(PdfImtNode* head, PdfImtGeometry& g) {
    g = PdfImtGeometry{};
    if (!head || head->words[0] == kImtEnd) {
        return -105; // the page gave no IMT header
    }
    const int32_t rotate = int32_t(head->words[IMT_ROTATE]);
    // A Rotate word of -1 stands for an absent entry.
    g.rotate = rotate == -1 ? 0 : rotate;
    bool thumbnail = false;
    const PdfImtNode* reference = reference_object(head, thumbnail);
    Scale scale;
    if (!reference) {
        // Without a placed image there is nothing to measure by. A thumbnail alone is still
        // accepted, with a null scale that leaves its matrix untouched.
        if (!thumbnail) {
            return RST_E_HEADER;
        }
    } else if (const int status = measure(head, reference, scale, g); status != RST_OK) {
        return status;
    }
    for (PdfImtNode* n = head->next; n && n->word_count == kImtObjectWords; n = n->next) {
        // A refusal part way leaves the earlier objects and the header already rewritten, so the
        // list is then neither the old one nor a finished one.
        if (const int status = rewrite_object(n->words, reference ? &scale : nullptr, g);
            status != RST_OK) {
            return status;
        }
    }
    return RST_OK;
}

std::vector<uint8_t> pdf_imt_stream(const PdfImtNode* head) {
    std::vector<uint8_t> out;
    if (!head) {
        return out;
    }
    // The eighth word, Rotate, is left out of the stream; the caller gets it from the geometry.
    for (int i = 0; i < 7; ++i) {
        put_word(out, head->words[i]);
    }
    for (const PdfImtNode* n = head->next; n; n = n->next) {
        // Both the marker and the word count must match, so an object is not taken for the end by
        // its first word alone.
        const int words = n->words[0] == kImtEnd && n->word_count == kImtEndWords ? kImtEndWords
                                                                                  : kImtObjectWords;
        for (int i = 0; i < words; ++i) {
            put_word(out, n->words[i]);
        }
        if (words == kImtEndWords) {
            break;
        }
    }
    return out;
}
