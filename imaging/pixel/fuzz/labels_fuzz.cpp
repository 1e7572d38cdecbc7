// Label lines and masks from elsewhere: the first bytes choose a small image
// and the form its lines come in (packed bits, bilevel runs, N-bit label
// runs, 8-bit samples, label words), the rest are its lines, malformed as
// they come: runs out of order, past the width, without an end mark, labels
// no table knows. Every labelling, rectangle, histogram, removal, rewriting
// and filter node reads them; each delivered line goes into a buffer of
// exactly the node's line size, so ASan sees any byte written past it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/pixel/expansion_filter.h"
#include "imaging/pixel/filter1_rle.h"
#include "imaging/pixel/label_histogram.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/labeling_rle.h"
#include "imaging/pixel/modify_label_rle.h"
#include "imaging/pixel/remove_label.h"
#include "tests/support/fuzz/quiet_status.h"

namespace {

// The fuzzer's bytes, taken from the front; 0 once they run out.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (!n) {
            // Running dry yields zeros instead of stopping, so a short input still builds a
            // complete image.
            return 0;
        }
        --n;
        return *p++;
    }
    int32_t i16() {
        // Two statements fix the order of the draws, low byte first. The bytes FE FF give -2.
        const uint16_t low = u8();
        const uint16_t high = u8();
        return int16_t(uint16_t(low | high << 8));
    }
};

// Lines as given, each delivered at its own length; the line size said is
// the longest of them, so no read writes past it.
class Lines : public RstRead {
public:
    static RstRoot* create(const RstHeader& h, std::vector<std::vector<uint8_t>> lines) {
        RstNodePtr holder(new Lines(h, std::move(lines)));
        return rst_create_end(holder);
    }
    void header(RstHeader& h) const override { h = header_; }
    int read(uint8_t* line) override {
        if (next_ >= lines_.size()) {
            return 0;
        }
        const std::vector<uint8_t>& l = lines_[next_++];
        std::memcpy(line, l.data(), l.size());
        return int(l.size());
    }
    uint32_t skip(uint32_t n) override {
        // Limited to the lines left, so next_ never passes the end and the subtraction stays
        // valid.
        uint32_t done = uint32_t(std::min<size_t>(n, lines_.size() - next_));
        next_ += done;
        return done;
    }
    void reset() override { next_ = 0; }
    int line_bytes() const override { return bytes_; }

private:
    Lines(const RstHeader& h, std::vector<std::vector<uint8_t>> lines)
        : header_(h), lines_(std::move(lines)) {
        for (auto& l : lines_) {
            // A read of 0 bytes means the end of the input, so an empty line gets one zero byte to
            // stay a line of its own. make_image() produces such lines when a row has no runs and
            // no end mark.
            if (l.empty()) {
                l.push_back(0);
            }
            bytes_ = std::max(bytes_, int(l.size()));
        }
    }
    RstHeader header_;
    std::vector<std::vector<uint8_t>> lines_;
    size_t next_ = 0;
    // Starts at 1 so that the line size is positive even without lines.
    int bytes_ = 1;
};

void put32(std::vector<uint8_t>& line, int32_t v) {
    uint8_t b[4];
    // Stored in the machine's own byte order, as the run filters view their line buffers directly
    // as integers.
    std::memcpy(b, &v, 4);
    line.insert(line.end(), b, b + 4);
}

// Reads every line of a node (and a few more), with a skip and a reset.
void drain(RstRoot* node, uint32_t height) {
    // A node that cannot be read from is not drained; finish() still ends it.
    auto* r = dynamic_cast<RstRead*>(node);
    if (!r) {
        return;
    }
    const int bytes = r->line_bytes();
    // The size comes from the node under test, so it is bounded at 16 MiB before a buffer is
    // allocated from it.
    if (bytes <= 0 || bytes > (1 << 24)) {
        return;
    }
    std::vector<uint8_t> line(static_cast<size_t>(bytes));
    // Two calls beyond the height check that a node keeps to its end once all rows are out.
    for (uint32_t y = 0; y < height + 2; ++y) {
        if (r->read(line.data()) <= 0) {
            break;
        }
    }
    // Going back after the end makes a node rebuild its state from row 0, and the skip then moves
    // it without output. For a height of 24 the last read asks for row 12.
    r->reset();
    r->skip(height / 2);
    r->read(line.data());
}

// A finished node is ended in place of its input, which belongs to it by then. Without a node the
// input is still the caller's and is ended here, so callers must not touch either afterwards.
void finish(RstRoot* node, RstRoot* input, uint32_t height) {
    if (node) {
        drain(node, height);
        node->end();
    } else if (input) {
        input->end();
    }
}

// The same size in five forms, each holding one byte vector per row; source() picks one of them.
struct Image {
    int width;
    int height;
    std::vector<std::vector<uint8_t>> packed, runs, label_runs, bytes, words;
};

Image make_image(Bytes& in) {
    Image im;
    // Widths run from 1 to 48 and heights from 1 to 24, so neither is ever zero.
    im.width = 1 + in.u8() % 48;
    im.height = 1 + in.u8() % 24;
    const bool terminate = in.u8() & 1;
    for (int y = 0; y < im.height; ++y) {
        // Rounded up to whole bytes: a width of 9 takes 2.
        std::vector<uint8_t> p(size_t(im.width + 7) / 8);
        for (auto& b : p) {
            b = in.u8();
        }
        im.packed.push_back(p);
        // The same runs go into both lists, as first and last in r, and with a label in front in
        // n.
        std::vector<uint8_t> r, n;
        const int count = in.u8() % 9;
        for (int k = 0; k < count; ++k) {
            // Mostly ascending runs near the line, now and then anything.
            const int32_t first = in.i16() % 64, last = first + in.u8() % 12 - 2;
            // first lies in -63 ... 63 and last between first - 2 and first + 9, so a run may
            // start left of the image, pass its right edge or end before it begins.
            put32(r, first);
            put32(r, last);
            put32(n, int32_t(in.u8() % 7));
            put32(n, first);
            put32(n, last);
        }
        // When terminate is off, rows 0, 3, 6 and so on go without an end mark while the others
        // keep theirs, so both kinds meet in one image.
        if (terminate || y % 3) {
            put32(r, -1);
            put32(r, -1);
            put32(n, 0);
            put32(n, -1);
            put32(n, -1);
        }
        im.runs.push_back(r);
        im.label_runs.push_back(n);
        std::vector<uint8_t> b(size_t(im.width)), w;
        for (auto& v : b) {
            // Kept to 0 ... 3, the same range the match values are drawn from, so that matches are
            // frequent.
            v = in.u8() % 4;
        }
        for (int x = 0; x < im.width; ++x) {
            put32(w, int32_t(in.u8() % 9));
        }
        im.bytes.push_back(b);
        im.words.push_back(w);
    }
    return im;
}

// Each call copies the lines into a new node that starts at row 0, so one image can feed several
// nodes independently. Only forms 0 and 1 heed type.
RstRoot* source(const Image& im, int form, const RstColorType* type = nullptr) {
    switch (form) {
    case 0:
        return Lines::create(
            RstHeader(im.width, im.height, 1, 1, type ? type : rst_color_type_gray()), im.packed);
    case 1:
        return Lines::create(RstHeader(im.width, im.height, 1, 1,
                                       type ? type : rst_color_type_gray_reverse(),
                                       RST_ENCODE_RLE_BILEVEL),
                             im.runs);
    case 2:
        return Lines::create(
            RstHeader(im.width, im.height, 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT),
            im.label_runs);
    case 3:
        return Lines::create(RstHeader(im.width, im.height, 8, 1, rst_color_type_gray()), im.bytes);
    default:
        return Lines::create(RstHeader(im.width, im.height, 32, 1, rst_color_type_none()),
                             im.words);
    }
}

std::vector<RstLabelRect> table_from(Bytes& in, size_t records) {
    std::vector<RstLabelRect> t(records);
    for (auto& r : t) {
        // A braced list is evaluated from left to right, so these draws have a fixed order. The
        // values reach 49 and 29, beyond the largest image of 48 by 24, and nothing keeps them in
        // order.
        r = {uint32_t(in.u8() % 50), uint32_t(in.u8() % 50), uint32_t(in.u8() % 30),
             uint32_t(in.u8() % 30), uint32_t(in.u8() % 3)};
    }
    return t;
}

RstRectangleRange range_from(Bytes& in, const Image& im) {
    RstRectangleRange range(uint32_t(im.width), uint32_t(im.height));
    // Rows go up to 29 and columns up to 59, so a range can lie outside the image or have its
    // first row after its last.
    range.first_row = in.u8() % 30;
    range.last_row = in.u8() % 30;
    for (uint32_t y = 0; y < range.height; ++y) {
        range.begin_[y] = in.u8() % 60;
        range.end_[y] = in.u8() % 60;
    }
    return range;
}

// The choices of one step, drawn in a fixed order: the order in which
// function arguments are evaluated is the compiler's, and a crasher must
// replay alike in every build.
struct Choice {
    // Members are initialised in the order they are declared, which is the order of the draws. All
    // six bytes are taken even if a step uses fewer, so later draws do not depend on the branch
    // taken.
    uint8_t a, b, c, d, e, f;
    explicit Choice(Bytes& in)
        : a(in.u8()), b(in.u8()), c(in.u8()), d(in.u8()), e(in.u8()), f(in.u8()) {}
};

void labelling(const Image& im, Bytes& in, int form) {
    const uint32_t h = uint32_t(im.height);
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    const uint8_t match = in.u8() % 4;
    RstRoot* src = source(im, 3);
    finish(RstGetLabelRectInfo::create(src, match, &count, &rects), src, h);
    src = source(im, form);
    finish(RstGetLabelRectInfo::create(src, 1, &count, &rects), src, h);
    // The list starts with one record, so the node is given a table that is not empty.
    std::vector<RstLabelRect*> pointers = {new RstLabelRect{}};
    src = source(im, form);
    RstRoot* raster = RstGetLabelRectInfo::create(src, 1, &count, &pointers);
    if (raster) {
        // Removal over the labels just made, its table perhaps changed.
        const Choice k(in);
        // The emptiness test must come first, because the index is taken modulo the size.
        if (!pointers.empty() && k.a & 1) {
            pointers[k.b % pointers.size()]->count = 0;
        }
        const RstRectangleRange range = range_from(in, im);
        const RstRectangleRange* ranged = k.f & 1 ? &range : nullptr;
        RstRoot* node = nullptr;
        switch (k.c % 3) {
        case 0:
            node = RstRemoveThinLine::create(raster, &pointers, 1 + k.d % 6u, k.e & 1);
            break;
        case 1:
            // One byte gives three limits of 0 ... 3, as digits in base 4: 39 becomes 3, 1, 2.
            node = RstRemoveArea::create(raster, &pointers, {k.d % 4u, k.d / 4 % 4u, k.d / 16 % 4u},
                                         k.e & 1, ranged);
            break;
        default:
            node = RstRemoveArea::create(raster, &pointers, k.e & 1, ranged);
            break;
        }
        // The raster now stands for src too, so it alone is passed as the input to end if no
        // removal node was made.
        finish(node, raster, h);
    } else {
        src->end();
    }
    // Freed only after the nodes that were given the address of this table have ended.
    rst_delete_label_rects(pointers);

    src = source(im, form);
    RstLabelingRLE* runs = RstGetLabelRectInfoRLE::create(src, &count, &rects);
    if (!runs) {
        src->end();
        return;
    }
    const Choice k(in);
    RstRoot* node = nullptr;
    RstRoot* left = runs; // what is ours to end when no node comes back
    // The first entry can be -1 or 0, and the two can be equal, so the list covers odd and
    // repeated labels.
    std::vector<int32_t> list = {int32_t(k.a % 8) - 1, int32_t(k.b % 8)};
    std::vector<RstHistogramDataList> lists;
    RstHistogramDataList ring(uint32_t(k.c % 8), 8);
    switch (k.d % 4) {
    case 0:
        node = RstRemoveLabelRLE::create(runs, &rects, k.e & 1);
        break;
    case 1:
        node = RstExtractLabelRLE::create(runs, &list, std::max(count, 1), k.e & 1);
        break;
    case 2:
        // From here the image is what is left to end if no node comes back; runs goes to create()
        // and is not used again here.
        left = source(im, 3);
        node = RstLabelHistogramForAllLabelRLE::create(left, runs, &lists, count);
        break;
    default:
        left = source(im, 3);
        node = RstLabelHistogramForAllLabelOuterContourRLE::create(left, runs, &ring,
                                                                   std::max(count, 1));
        break;
    }
    finish(node, left, h);
}

void label_lines(const Image& im, Bytes& in) {
    // Label runs from outside, tables and counts that may not match them.
    const uint32_t h = uint32_t(im.height);
    const Choice k(in);
    // Between 2 and 7 records, while the runs carry labels 0 ... 6, so a short table meets labels
    // beyond its end.
    std::vector<RstLabelRect> table = table_from(in, 2 + k.a % 6u);
    RstRoot* src = source(im, 2);
    finish(RstRemoveLabelRLE::create(src, &table, k.b & 1), src, h);
    const std::vector<int32_t> list = {int32_t(k.c % 9) - 1, int32_t(k.d % 9)};
    src = source(im, 2);
    finish(RstExtractLabelRLE::create(src, &list, 1 + k.e % 6, k.f & 1), src, h);
    const Choice m(in);
    // Either no list or one, so the node meets an empty output as well as one already holding an
    // entry.
    std::vector<RstHistogramDataList> lists(m.a % 2u, RstHistogramDataList(2, 8));
    RstRoot* image = source(im, 3);
    finish(RstLabelHistogramForAllLabelRLE::create(image, source(im, 2), &lists, m.b % 7), image,
           h);
    RstHistogramDataList ring(m.c % 7u, 8);
    image = source(im, 3);
    finish(RstLabelHistogramForAllLabelOuterContourRLE::create(image, source(im, 2), &ring,
                                                               1 + m.d % 7),
           image, h);
}

void label_words(const Image& im, Bytes& in) {
    // A label raster from outside with a table of any fit.
    const uint32_t h = uint32_t(im.height);
    const Choice k(in);
    std::vector<RstLabelRect> values = table_from(in, 2 + k.a % 6u);
    std::vector<RstLabelRect*> table;
    for (const RstLabelRect& r : values) {
        // The table holds pointers that rst_delete_label_rects() releases, so each record needs
        // its own heap copy.
        table.push_back(new RstLabelRect(r));
    }
    const RstRectangleRange range = range_from(in, im);
    const RstRectangleRange* ranged = k.f & 1 ? &range : nullptr;
    RstRoot* src = source(im, 4);
    if (k.b & 1) {
        finish(RstRemoveThinLine::create(src, &table, 1 + k.c % 6u, k.d & 1), src, h);
    } else {
        // Three limits of 0 ... 2 from one byte, as digits in base 3: 14 becomes 2, 1, 1.
        finish(RstRemoveArea::create(src, &table, {k.c % 3u, k.c / 3 % 3u, k.c / 9 % 3u}, k.d & 1,
                                     ranged),
               src, h);
    }
    rst_delete_label_rects(table);
    std::vector<std::vector<RstHistogramData*>*> out;
    RstRoot* image = source(im, 3);
    finish(RstLabelHistogramForAllLabel::create(image, source(im, 4), &out, k.e % 9, ranged), image,
           h);
    // The histograms are this function's to free, and only once finish() has ended the node that
    // was given out. Entries may be null.
    for (auto* entry : out) {
        if (entry) {
            for (auto* hist : *entry) {
                delete hist;
            }
            delete entry;
        }
    }
}

void filters(const Image& im, Bytes& in, int form) {
    const uint32_t h = uint32_t(im.height);
    const Choice k(in);
    // Radii 0 ... 5 include the refused 0 and, on narrow images, values at or above the width,
    // which the run-length filters turn down in initiate().
    const uint32_t r = k.a % 6u;
    // Both colour types are tried because the run-length shrink chooses its method by them.
    const RstColorType* type = k.b & 1 ? rst_color_type_gray() : rst_color_type_gray_reverse();
    RstRoot* src = source(im, form, type);
    // Packed input goes to the shrink whatever k.c says, since the growing filter takes only
    // run-length lines.
    if (form == 1 && k.c & 1) {
        finish(RstExpansionFilter1RLE::create(src, r), src, h);
    } else {
        finish(RstShrinkFilter1::create(src, r), src, h);
    }
    const Choice m(in);
    // Sizes and anchors of 0 ... 5 produce valid windows as well as ones too small or with the
    // anchor outside, which create() must refuse.
    const RstFilterWindow window{m.a % 6u, m.b % 6u, m.c % 6u, m.d % 6u};
    const uint8_t fill = m.e % 4;
    src = source(im, 3);
    finish(RstExpansionFilter::create(src, &window, k.d & 1 ? &fill : nullptr, k.e % 4, m.f), src,
           h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    // Four bytes cover the choice of test, the width, the height and the end-mark flag.
    if (size < 4 || size > (1u << 16)) {
        return 0;
    }
    Bytes in{data, size};
    const uint8_t what = in.u8();
    Image im = make_image(in);
    switch (what % 6) {
    case 0:
    case 1:
        // The form is 0 in the first case and 1 in the second, because 6 is even and what % 2
        // follows what % 6: for 7 both are 1.
        labelling(im, in, what % 2);
        break;
    case 2:
        label_lines(im, in);
        break;
    case 3:
        label_words(im, in);
        break;
    case 4:
        filters(im, in, 0);
        break;
    default:
        filters(im, in, 1);
        break;
    }
    return 0;
}
