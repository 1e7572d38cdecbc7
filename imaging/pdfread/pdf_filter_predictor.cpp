// The predictor layer over Flate and LZW: TIFF predictor 2 and the PNG row
// functions, chosen per row by the row's filter-type byte.
#include <cstdlib>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

// Decodes a row at a time in place: row holds the current one, delivered from read up to fill, and
// previous holds the decoded row above it for the PNG functions.
struct Predictor {
    PdfSource self;
    PdfSource* below;
    bool ended;
    bool png;
    int colors;
    int pixel_bytes;
    size_t row_size;
    size_t read;
    size_t fill;
    uint8_t* row;
    uint8_t* previous;
};

// A missing entry gives the fallback, while one of another kind is refused softly, so a text
// object can tolerate it.
int integer_entry(const PdfObject* parms, const char* key, int fallback) {
    const PdfObject* v = pdf_dict_get(parms, key);
    if (!v) {
        return fallback;
    }
    if (v->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_KIND);
    }
    return v->integer;
}

bool next_row(Predictor* f) {
    int type = 0;
    if (f->png) {
        // Each PNG row names its own function here, whichever value from 10 to 15 Predictor had.
        type = f->below->read_byte(f->below);
        if (type < 0) {
            return false;
        }
        if (type > 4) {
            pdf_fail_hard(PDF_E_DATA);
        }
    }
    size_t got = 0;
    // The source may deliver less than asked, and read_block counts in int, so the row is gathered
    // in pieces of at most 1 GiB. A last row cut short is decoded for the bytes it has.
    while (got < f->row_size) {
        const size_t want = f->row_size - got < 0x40000000 ? f->row_size - got : 0x40000000;
        const int r = f->below->read_block(f->below, f->row + got, int(want));
        if (r <= 0) {
            break;
        }
        got += size_t(r);
    }
    if (got == 0) {
        return false;
    }
    const size_t bpp = size_t(f->pixel_bytes);
    uint8_t* row = f->row;
    const uint8_t* up = f->previous;
    if (!f->png) {
        // The first pixel stands as it is; each later byte adds the already decoded one a pixel
        // before it. With 3 colours, 10 20 30 1 2 3 becomes 10 20 30 11 22 33.
        for (size_t i = bpp; i < got; ++i) {
            row[i] = uint8_t(row[i] + row[i - bpp]);
        }
    } else {
        for (size_t i = 0; i < got; ++i) {
            // row is overwritten as the loop goes, so left is a decoded byte, as the functions
            // require. Before the first pixel, left and corner count as 0.
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int above = up[i];
            const int corner = i >= bpp ? up[i - bpp] : 0;
            int add = 0;
            switch (type) {
            case 1:
                add = left;
                break;
            case 2:
                add = above;
                break;
            case 3:
                add = (left + above) / 2;
                break;
            case 4: {
                // Paeth takes the neighbour nearest to left + above - corner, with ties going to
                // left, then above. For left 50, above 60 and corner 52, p is 58, the distances
                // are 8, 2 and 6, and above is added.
                const int p = left + above - corner;
                const int pa = std::abs(p - left);
                const int pb = std::abs(p - above);
                const int pc = std::abs(p - corner);
                add = pa <= pb && pa <= pc ? left : (pb <= pc ? above : corner);
                break;
            }
            default:
                break;
            }
            row[i] = uint8_t(row[i] + add);
        }
        // Keeps the decoded row as the one above the next.
        for (size_t i = 0; i < got; ++i) {
            f->previous[i] = row[i];
        }
    }
    f->fill = got;
    f->read = 0;
    return true;
}

int predictor_read(PdfSource* s) {
    auto* f = reinterpret_cast<Predictor*>(s);
    if (f->read == f->fill) {
        if (f->ended || !next_row(f)) {
            f->ended = true;
            return -1;
        }
    }
    return f->row[f->read++];
}

void predictor_close(PdfSource* s) {
    auto* f = reinterpret_cast<Predictor*>(s);
    f->below->close(f->below);
}

} // namespace

PdfSource* pdf_predictor_filter(PdfSource* below, const PdfObject* parms) {
    const int predictor = integer_entry(parms, "Predictor", 1);
    if (predictor < 1) {
        pdf_fail(PDF_E_RANGE);
    }
    // No prediction needs no layer: the caller gets its own source back.
    if (predictor == 1) {
        return below;
    }
    if (predictor != 2 && (predictor < 10 || predictor > 15)) {
        pdf_fail(PDF_E_UNSUPPORTED);
    }
    const int colors = integer_entry(parms, "Colors", 1);
    const int bpc = integer_entry(parms, "BitsPerComponent", 8);
    const int columns = integer_entry(parms, "Columns", 1);
    if (colors < 1 || bpc < 1 || columns < 1) {
        pdf_fail(PDF_E_RANGE);
    }
    // The TIFF branch adds whole bytes, which fits only components of 8 bits.
    if (predictor == 2 && bpc != 8) {
        pdf_fail(PDF_E_UNSUPPORTED);
    }
    const uint64_t bits = uint64_t(bpc) * uint64_t(columns) * uint64_t(colors);
    // Rows end on a whole byte: 10 columns of one 1-bit component take 2 bytes.
    const uint64_t row_size = (bits + 7) / 8;
    // A row larger than the whole pool could never be allocated.
    if (row_size > uint64_t(PdfPool::kBlocks) * PdfPool::kBlockSize) {
        pdf_fail_hard(PDF_E_MEMORY);
    }
    Predictor* f = pdf_new<Predictor>();
    f->self.read_byte = predictor_read;
    f->self.read_block = pdf_filter_block_by_bytes;
    f->self.close = predictor_close;
    f->below = below;
    f->png = predictor >= 10;
    f->colors = colors;
    // The distance in bytes to the same component of the pixel before, at least 1: three 16-bit
    // components give 6, one 1-bit component gives 0 and is raised to 1.
    const uint64_t pixel = uint64_t(colors) * uint64_t(bpc) / 8;
    f->pixel_bytes = pixel < 1 ? 1 : int(pixel > 0x7fffffff ? 0x7fffffff : pixel);
    if (!f->png) {
        f->pixel_bytes = colors; // 8 bits per component
    }
    f->row_size = size_t(row_size);
    f->row = pdf_new_array<uint8_t>(f->row_size);
    // Must start as zeros, because the first PNG row is decoded against it before any row was
    // copied there.
    f->previous = pdf_new_array<uint8_t>(f->row_size);
    return &f->self;
}
