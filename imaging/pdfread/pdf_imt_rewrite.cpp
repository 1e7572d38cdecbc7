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
    return v > -2147483648.0 && v < 2147483647.0;
}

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
        return 0;
    }
}

void put_word(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(w >> (8 * i)));
    }
}

} // namespace

int pdf_imt_rewrite(PdfImtNode* head, PdfImtGeometry& g) {
    g = PdfImtGeometry{};
    if (!head || head->words[0] == kImtEnd) {
        return -105; // the page gave no IMT header
    }
    const int32_t rotate = int32_t(head->words[IMT_ROTATE]);
    g.rotate = rotate == -1 ? 0 : rotate;
    PdfImtNode* reference = nullptr;
    bool thumbnail = false;
    for (PdfImtNode* n = head->next; n && n->word_count == kImtObjectWords; n = n->next) {
        const uint32_t t = n->words[IMT_OBJECT_TYPE];
        if ((t == 2 || t == 3) && (!reference || (reference->words[IMT_OBJECT_TYPE] != 2 &&
                                                  reference->words[IMT_OBJECT_TYPE] != 3))) {
            reference = n;
        } else if ((t == 1 || t == 7 || t == 9) && !reference) {
            reference = n;
        }
        thumbnail = thumbnail || t == 6 || t == 8;
    }
    double xs = 1;
    double ys = 1;
    if (!reference) {
        if (!thumbnail) {
            return RST_E_HEADER;
        }
    } else {
        const float a = pdf_imt_float(reference->words[IMT_CTM_A]);
        const float d = pdf_imt_float(reference->words[IMT_CTM_D]);
        if (a == 0 || d == 0 || !std::isfinite(a) || !std::isfinite(d)) {
            return RST_E_HEADER;
        }
        xs = double(reference->words[IMT_W]) / std::fabs(double(a));
        ys = double(reference->words[IMT_H]) / std::fabs(double(d));
        const double pw = std::trunc(double(head->words[IMT_X_DIM]) * xs + 0.5);
        const double ph = std::trunc(double(head->words[IMT_Y_DIM]) * ys + 0.5);
        if (!in_int(pw) || !in_int(ph)) {
            return RST_E_HEADER;
        }
        g.page_width = int32_t(pw);
        g.page_height = int32_t(ph);
        int64_t bx0 = std::numeric_limits<int64_t>::max(), by0 = bx0;
        int64_t bx1 = std::numeric_limits<int64_t>::min(), by1 = bx1;
        for (PdfImtNode* n = head->next; n && n->word_count == kImtObjectWords; n = n->next) {
            if (!placed(n->words[IMT_OBJECT_TYPE])) {
                continue;
            }
            const float na = pdf_imt_float(n->words[IMT_CTM_A]);
            const float nd = pdf_imt_float(n->words[IMT_CTM_D]);
            // Rotated, skewed, mirrored or upside-down images cannot be boxed
            // by the canvas, which draws every image upright.
            if (pdf_imt_float(n->words[IMT_CTM_B]) != 0 ||
                pdf_imt_float(n->words[IMT_CTM_C]) != 0 || !(na > 0) || !(nd < 0)) {
                return RST_E_HEADER;
            }
            bool ok = true;
            const int32_t x0 = rounded(double(int32_t(n->words[IMT_CTM_E])) * xs, ok);
            const int32_t y1 = rounded(double(int32_t(n->words[IMT_CTM_F])) * ys, ok);
            const int64_t y0 = int64_t(y1) + rounded(double(nd) * ys, ok);
            const int64_t x1 = int64_t(x0) + rounded(double(na) * xs, ok);
            if (!ok) {
                return RST_E_HEADER;
            }
            bx0 = std::min<int64_t>(bx0, x0);
            by0 = std::min<int64_t>(by0, y0);
            bx1 = std::max<int64_t>(bx1, x1);
            by1 = std::max<int64_t>(by1, y1);
        }
        const double xr = std::trunc(double(head->words[IMT_X_RES]) * xs + 0.5);
        const double yr = std::trunc(double(head->words[IMT_Y_RES]) * ys + 0.5);
        if (!in_int(double(bx1 - bx0)) || !in_int(double(by1 - by0)) || !in_int(xr) ||
            !in_int(yr) || !in_int(double(bx0)) || !in_int(double(by0))) {
            return RST_E_HEADER;
        }
        g.left = int32_t(bx0);
        g.top = int32_t(by0);
        head->words[IMT_X_DIM] = uint32_t(bx1 - bx0);
        head->words[IMT_Y_DIM] = uint32_t(by1 - by0);
        head->words[IMT_X_RES] = uint32_t(int32_t(xr));
        head->words[IMT_Y_RES] = uint32_t(int32_t(yr));
    }
    for (PdfImtNode* n = head->next; n && n->word_count == kImtObjectWords; n = n->next) {
        uint32_t* w = n->words;
        const uint32_t type = w[IMT_OBJECT_TYPE];
        const uint32_t compression = w[IMT_COMPRESSION];
        uint64_t row = (uint64_t(w[IMT_W]) + 7) / 8;
        if ((type == 1 || type == 6) && compression == 1) {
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
        if (placed(type) && reference) {
            bool ok = true;
            w[IMT_CTM_A] = pdf_imt_word(float(double(pdf_imt_float(w[IMT_CTM_A])) * xs));
            w[IMT_CTM_D] = pdf_imt_word(float(double(pdf_imt_float(w[IMT_CTM_D])) * ys));
            w[IMT_CTM_E] = uint32_t(rounded(double(int32_t(w[IMT_CTM_E])) * xs - g.left, ok));
            w[IMT_CTM_F] = uint32_t(rounded(double(int32_t(w[IMT_CTM_F])) * ys - g.top, ok));
            if (!ok) {
                return RST_E_HEADER;
            }
        }
    }
    return RST_OK;
}

std::vector<uint8_t> pdf_imt_stream(const PdfImtNode* head) {
    std::vector<uint8_t> out;
    if (!head) {
        return out;
    }
    for (int i = 0; i < 7; ++i) {
        put_word(out, head->words[i]);
    }
    for (const PdfImtNode* n = head->next; n; n = n->next) {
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
