/*
 * Counts the samples of an 8-bit image by the label each pixel carries in a second input of the
 * same size. Three nodes share a base that checks the inputs, owns the label input and passes the
 * image lines through afterwards. They differ in the counting done by initiate(): over plain rows
 * of label words, over run-length label lines, or over the pixels just around each label. Image
 * and label lines must stay in step, so rows that need no counting are skipped by number. On a
 * failed count the label input is ended before the error is reported.
 */
#include "imaging/pixel/label_histogram.h"

#include <algorithm>
#include <memory>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"
#include "imaging/pixel/label_runs.h"

namespace {

// Null instead of a throw when memory runs out. A size of 0 still makes one element, so null can
// mean failure alone.
template <class T> std::unique_ptr<T[]> try_array(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n > 0 ? n : 1]);
}

// A count that runs out of memory for histogram chunks fails as one whose
// buffers could not be made.
template <class Count> bool count_fits(Count count) {
    try {
        return count();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The line buffer for a reader: its own line size, and at least `least`.
size_t line_room(int line_bytes, int64_t least) {
    // A negative line size counts as 0. A reader that states 100 bytes where 120 are needed gets
    // 120.
    return size_t(std::max<int64_t>(std::max(line_bytes, 0), least));
}

} // namespace

// --- the base ---------------------------------------------------------------------------

RstLabelHistogram::RstLabelHistogram(RstRoot* image, RstRoot* label)
    : RstProcess(image), label_(label) {
    RstHeader h(*image);
    width_ = uint32_t(std::max(h.width, 0));
    height_ = uint32_t(std::max(h.height, 0));
    samples_ = std::max(h.samples, 0);
    // Fits an int, because inputs_ok() refuses samples x width above INT32_MAX before a node is
    // made.
    line_bytes_ = int(int64_t(samples_) * width_);
    label_line_bytes_ = labels()->line_bytes();
}

RstLabelHistogram::~RstLabelHistogram() {
    end_label();
}

void RstLabelHistogram::end_label() {
    if (RstRoot* label = label_) {
        // Forgotten before it is ended, so that a second call, such as the destructor's after a
        // failed initiate(), finds nothing to end.
        label_ = nullptr;
        label->end();
    }
}

// The test that each create() runs first. On refusal it ends the label input itself, while the
// image is left to the caller's guard; after a true result the caller must see to the label.
bool RstLabelHistogram::inputs_ok(RstRoot* image, RstRoot* label, bool args_ok, const char* where) {
    int code = 0;
    if (!dynamic_cast<RstRead*>(image) || !dynamic_cast<RstRead*>(label) || !args_ok) {
        code = RST_E_INVALID;
    } else {
        // Headers are taken once both casts have succeeded, which also rules out null inputs.
        RstHeader i(*image), l(*label);
        bool image_ok = i.bits == 8 && i.encoding_form == RST_FORM_RAW &&
                        i.sample_format == RST_SAMPLE_UINT && i.samples > 0 && i.width >= 0 &&
                        i.height >= 0 && int64_t(i.samples) * i.width <= INT32_MAX;
        bool label_ok = l.bits == 32 && l.samples == 1 && l.sample_format == RST_SAMPLE_UINT &&
                        l.color_type == rst_color_type_none() && !l.has_colormap() &&
                        l.width == i.width && l.height == i.height;
        if (!image_ok || !label_ok) {
            code = RST_E_HEADER;
        }
    }
    if (code == 0) {
        return true;
    }
    if (label) {
        label->end();
    }
    rst_report(code, where);
    return false;
}

// Moves the image forward to line y. `at` is the line it would deliver next, so the caller sets it
// to y + 1 after reading. With `at` 3 and y 7, four lines are skipped; a y at or before `at` moves
// nothing.
bool RstLabelHistogram::seek_image(uint32_t& at, uint32_t y) {
    if (y > at) {
        if (image()->skip(y - at) != y - at) {
            return false;
        }
        at = y;
    }
    return true;
}

int RstLabelHistogram::read(uint8_t* line) {
    // The count leaves the image somewhere down its lines, so the first read goes back to the top;
    // the cleared flag lets later reads carry on.
    if (reset_due_) {
        reset_due_ = false;
        image()->reset();
    }
    return image()->read(line) == line_bytes_ ? line_bytes_ : 0;
}

uint32_t RstLabelHistogram::skip(uint32_t n) {
    if (reset_due_) {
        reset_due_ = false;
        image()->reset();
    }
    return image()->skip(n);
}

void RstLabelHistogram::reset() {
    // The input is reset right here, so a rewind still due would be a second one.
    reset_due_ = false;
    image()->reset();
}

// --- over a label raster ----------------------------------------------------------------

RstLabelHistogramForAllLabel*
RstLabelHistogramForAllLabel::create(RstRoot* image, RstRoot* label,
                                     std::vector<std::vector<RstHistogramData*>*>* output,
                                     int32_t count, const RstRectangleRange* range) {
    const char* where = "RstLabelHistogramForAllLabel::create()";
    RstInputGuard guard(image);
    if (!inputs_ok(image, label, output && count >= 0, where)) {
        return nullptr;
    }
    if (range) {
        RstHeader h(*image);
        // A range whose first row lies past its last is empty and passes without a look at its
        // columns. Otherwise the last row must be inside the image and both column lists must
        // reach it.
        bool fits = range->first_row > range->last_row || (range->last_row < uint32_t(h.height) &&
                                                           range->begin_.size() > range->last_row &&
                                                           range->end_.size() > range->last_row);
        for (uint32_t y = range->first_row; fits && y <= range->last_row; ++y) {
            // End columns are inclusive, so each must be below the width. Begin columns need no
            // test: a begin past its end counts nothing.
            fits = range->end_[y] < uint32_t(h.width);
        }
        if (!fits) {
            // inputs_ok() has accepted the label by now, so a refusal here has to end it.
            label->end();
            rst_report(RST_E_INVALID, where);
            return nullptr;
        }
    }
    auto* node = new (std::nothrow)
        RstLabelHistogramForAllLabel(image, label, output, uint32_t(count), range);
    if (!node) {
        // Without a node there is no destructor to end the label.
        label->end();
    }
    return rst_create_end(node, guard);
}

// Counts columns `first` to `last`, both included. Labels 0 and above count_ have no histograms
// and are passed over; for the others each channel's sample goes to the histogram of that channel.
void RstLabelHistogramForAllLabel::count_row(const uint8_t* image, const uint32_t* labels,
                                             uint32_t first, uint32_t last) {
    const int s = samples_;
    for (uint32_t x = first; x <= last; ++x) {
        const uint32_t l = labels[x];
        if (l == 0 || l > count_) {
            continue;
        }
        std::vector<RstHistogramData*>& entry = *(*output_)[l];
        for (int c = 0; c < s; ++c) {
            entry[size_t(c)]->add(image[size_t(x) * size_t(s) + size_t(c)], 1);
        }
    }
}

bool RstLabelHistogramForAllLabel::count_all() {
    const char* where = "RstLabelHistogramForAllLabel::create_histogram()";
    // The output holds owning pointers: whatever it contains on entry is deleted, so it must have
    // come from new. What is made below belongs to the caller, even after a failure.
    for (std::vector<RstHistogramData*>* entry : *output_) {
        if (entry) {
            for (RstHistogramData* h : *entry) {
                delete h;
            }
            delete entry;
        }
    }
    output_->clear();
    try {
        // One slot more than there are labels, so that label l sits at index l; slot 0 stays null.
        output_->resize(size_t(count_) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto pixels = try_array<uint8_t>(line_room(image()->line_bytes(), line_bytes_));
    // An array of words, so that the bytes read into it are aligned for uint32_t. The extra word
    // covers a size that is no multiple of 4: 22 bytes give 22 / 4 + 1 = 6 words.
    auto words = try_array<uint32_t>(line_room(label_line_bytes_, int64_t(width_) * 4) / 4 + 1);
    if (!pixels || !words) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    for (uint32_t l = 1; l <= count_; ++l) {
        // Stored in the output before it is filled, so that a failure further down leaves it where
        // the owner can free it.
        auto* entry = new (std::nothrow) std::vector<RstHistogramData*>();
        if (!entry) {
            rst_report(RST_E_NOMEM, where);
            return false;
        }
        (*output_)[l] = entry;
        for (int c = 0; c < samples_; ++c) {
            RstHistogramData* h = new (std::nothrow) RstHistogramData(8);
            bool kept = false;
            // A histogram that could not make its bins has a bin count of 0 and is treated like a
            // failed allocation.
            if (h && h->bin_count() == 256) {
                try {
                    entry->push_back(h);
                    kept = true;
                } catch (const std::bad_alloc&) {
                }
            }
            if (!kept) {
                // Reached with a null pointer too, which delete ignores, or with a histogram that
                // the entry had no room for.
                delete h;
                rst_report(RST_E_NOMEM, where);
                return false;
            }
        }
    }
    auto* label_bytes = reinterpret_cast<uint8_t*>(words.get());
    const int label_row = int(width_) * 4;
    // Takes one line from each input, which keeps them in step. The image line must have exactly
    // the expected size; the label line may be longer than its row of words.
    auto read_both = [&] {
        return image()->read(pixels.get()) == line_bytes_ &&
               labels()->read(label_bytes) >= label_row;
    };
    if (!range_) {
        for (uint32_t y = 0; y < height_; ++y) {
            if (!read_both()) {
                return false;
            }
            // At width 0 the last column, width_ - 1, would wrap.
            if (width_ > 0) {
                count_row(pixels.get(), words.get(), 0, width_ - 1);
            }
        }
        return true;
    }
    // The line both inputs deliver next. It moves on rows that are read, so passed-over rows add
    // up to one skip: for rows 2 and 5, skip 2, read, skip 2, read.
    uint32_t at = 0;
    for (uint32_t y = range_->first_row; y <= range_->last_row && y < height_; ++y) {
        const uint32_t end = range_->end_column(y);
        if (end == 0) {
            continue;
        }
        if (y > at) {
            const uint32_t n = y - at;
            if (image()->skip(n) != n || labels()->skip(n) != n) {
                return false;
            }
        }
        if (!read_both()) {
            return false;
        }
        at = y + 1;
        const uint32_t begin = range_->begin_column(y);
        if (begin <= end) {
            count_row(pixels.get(), words.get(), begin, end);
        }
    }
    return true;
}

bool RstLabelHistogramForAllLabel::initiate() {
    LabelRelease release{this};
    // This count needs no count_fits(): its histograms have all their bins before the first pixel,
    // and adding to them allocates nothing. Any failure, a short line included, is reported below
    // as RST_E_NOMEM.
    if (!count_all()) {
        end_label();
        rst_report(RST_E_NOMEM, "RstLabelHistogramForAllLabel::initiate()");
        return false;
    }
    counted();
    return true;
}

// --- over run-length label lines --------------------------------------------------------

RstLabelHistogramForAllLabelRLE*
RstLabelHistogramForAllLabelRLE::create(RstRoot* image, RstRoot* label,
                                        std::vector<RstHistogramDataList>* output, int32_t count) {
    const char* where = "RstLabelHistogramForAllLabelRLE::create()";
    RstInputGuard guard(image);
    if (!inputs_ok(image, label, output && count >= 0, where)) {
        return nullptr;
    }
    auto* node =
        new (std::nothrow) RstLabelHistogramForAllLabelRLE(image, label, output, uint32_t(count));
    if (!node) {
        label->end();
    }
    return rst_create_end(node, guard);
}

// Adds the samples under each run to the label's histogram, with one list per channel. The lists
// are sized by initiate() beforehand.
bool RstLabelHistogramForAllLabelRLE::count_all() {
    // At 12 bytes a run, this is room for a run per pixel and one more. Width 4 gives 60 bytes,
    // held in 60 / 12 + 1 = 6 entries; a reader with longer lines gets its own size.
    const int64_t label_room = line_room(label_line_bytes_, int64_t(width_) * 12 + 12);
    auto pixels = try_array<uint8_t>(line_room(image()->line_bytes(), line_bytes_));
    auto runs = try_array<RstRunN>(size_t(label_room / 12 + 1));
    if (!pixels || !runs) {
        rst_report(RST_E_NOMEM, "RstLabelHistogramForAllLabelRLE::create_histogram()");
        return false;
    }
    const int s = samples_;
    uint32_t at = 0;
    for (uint32_t y = 0; y < height_; ++y) {
        int n = labels()->read(reinterpret_cast<uint8_t*>(runs.get()));
        // A row without runs must still deliver some bytes; a read of 0 ends the count as failed.
        if (n <= 0) {
            return false;
        }
        int count = rst_take_runs_n(runs.get(), int(std::min<int64_t>(n, label_room)), int(width_));
        // The image line is not read for such a row; seek_image() makes up for it at the next row
        // with runs.
        if (count == 0) {
            continue;
        }
        if (!seek_image(at, y) || image()->read(pixels.get()) != line_bytes_) {
            return false;
        }
        at = y + 1;
        for (int c = 0; c < s; ++c) {
            RstHistogramDataList& list = (*output_)[size_t(c)];
            // A list already in the output may have fewer labels than count_, and a label past its
            // end would index outside its tables.
            const uint32_t most = std::min(count_, list.label_count());
            const uint8_t* px = pixels.get() + c;
            for (int i = 0; i < count; ++i) {
                const RstRunN& r = runs[size_t(i)];
                if (r.value == 0 || r.value > most) {
                    continue;
                }
                // Runs include their last column. `px` starts at channel c, so steps of s stay in
                // that channel.
                for (int32_t x = r.first; x <= r.last; ++x) {
                    list.add(r.value, px[size_t(x) * size_t(s)]);
                }
            }
        }
    }
    return true;
}

bool RstLabelHistogramForAllLabelRLE::initiate() {
    LabelRelease release{this};
    const char* where = "RstLabelHistogramForAllLabelRLE::initiate()";
    bool sized = false;
    {
        RstHeader h(*input());
        RstHistogramDataList list(count_, h.bits);
        // A list that ran out of memory has 0 labels and so does not match.
        if (list.label_count() == count_) {
            try {
                // A page holds tens of thousands of labels: the last new list
                // is the one made, not a copy of it.
                const size_t samples = size_t(samples_);
                // Lists already in the output are kept with their counts, and this image adds to
                // them. Surplus ones are dropped here and missing ones appended below.
                if (output_->size() > samples) {
                    output_->resize(samples, list);
                }
                output_->reserve(samples);
                // Stops one short of the channel count: for 3 channels and an empty output, two
                // copies are pushed and then the list itself is moved in.
                while (output_->size() + 1 < samples) {
                    output_->push_back(list);
                }
                if (output_->size() < samples) {
                    output_->push_back(std::move(list));
                }
                sized = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (!sized || output_->size() != size_t(samples_)) {
        end_label();
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    if (!count_fits([this] { return count_all(); })) {
        end_label();
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    counted();
    return true;
}

// --- around the labels ------------------------------------------------------------------

namespace {

struct Span {
    uint32_t label;
    int32_t first;
    int32_t last;
    // Label in the high half, first column in the low, so one comparison orders by label and then
    // left to right. Label 2 at column 5 gives 2 x 2^32 + 5, above every key of label 1. Columns
    // must not be negative.
    uint64_t key() const { return uint64_t(label) << 32 | uint32_t(first); }
};

// One row's runs of the labels counted, by label and, within a label, left
// to right: each row is sorted once, when it is read, and merged into the
// three rows about it afterwards.
class SortedRow {
public:
    // Makes the room once, so that take() need not allocate while the row has no more runs than
    // this.
    bool reserve(size_t runs) {
        try {
            spans_.reserve(runs);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Drops label 0 and labels above `most` here, so that ContourRow can add to the list without
    // testing them again.
    void take(const RstRunN* runs, int count, uint32_t most) {
        spans_.clear();
        for (int i = 0; i < count; ++i) {
            const RstRunN& r = runs[i];
            if (r.value != 0 && r.value <= most) {
                spans_.push_back({r.value, r.first, r.last});
            }
        }
        // The merge picks the smallest key among three rows, which works only if each row is in
        // key order.
        std::sort(spans_.begin(), spans_.end(),
                  [](const Span& a, const Span& b) { return a.key() < b.key(); });
    }
    void clear() { spans_.clear(); }
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::vector<Span> spans_;
};

// Counts one row of the contour: per label, the union of its runs in the
// rows above, at and below, widened by one column and clipped, less its own
// runs in the row.
class ContourRow {
public:
    bool reserve(size_t runs) {
        try {
            // Each of the three rows brings at most `runs` intervals, so the merge never outgrows
            // this.
            around_.reserve(runs * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // A label with the run 4-6 in this row alone is widened to 3-7, and columns 3 and 7 are
    // counted. If the run is in the row above instead, all of 3-7 counts. Only the label's own
    // pixels are left out; those of a neighbouring label are counted.
    void count(const SortedRow* const rows[3], const uint8_t* image, int32_t width,
               RstHistogramDataList& list) {
        merge(rows, width);
        const std::vector<Span>& own = rows[1]->spans();
        size_t o = 0;
        for (size_t i = 0; i < around_.size();) {
            const uint32_t l = around_[i].label;
            const int32_t a = around_[i].first;
            int32_t b = around_[i].last;
            // Joins intervals of one label that overlap or touch, so that no pixel is counted
            // twice for it: 3-7 and 8-10 become 3-10.
            for (++i; i < around_.size() && around_[i].label == l && around_[i].first <= b + 1;
                 ++i) {
                b = std::max(b, around_[i].last);
            }
            // Passes own runs that lie before this interval. Both sequences are in the same order,
            // so `o` never has to go back.
            while (o < own.size() && (own[o].label < l || (own[o].label == l && own[o].last < a))) {
                ++o;
            }
            int32_t x = a;
            // Every own run lies inside one widened interval of its label.
            for (; o < own.size() && own[o].label == l && own[o].first <= b; ++o) {
                // x is the next column not yet settled. Columns before the own run are counted,
                // then x jumps past its end; a run that ends before x has nothing left to leave
                // out.
                if (own[o].last >= x) {
                    for (; x < own[o].first; ++x) {
                        list.add(l, image[x]);
                    }
                    x = own[o].last + 1;
                }
            }
            // What remains to the right of the last own run.
            for (; x <= b; ++x) {
                list.add(l, image[x]);
            }
        }
    }

private:
    // The three rows' runs widened, in label order and left to right.
    void merge(const SortedRow* const rows[3], int32_t width) {
        around_.clear();
        size_t at[3] = {0, 0, 0};
        for (;;) {
            int k = -1;
            for (int r = 0; r < 3; ++r) {
                const std::vector<Span>& spans = rows[r]->spans();
                if (at[r] < spans.size() &&
                    (k < 0 || spans[at[r]].key() < rows[k]->spans()[at[k]].key())) {
                    k = r;
                }
            }
            if (k < 0) {
                return;
            }
            const Span& s = rows[k]->spans()[at[k]++];
            // One column to each side, together with the rows above and below, takes in diagonal
            // neighbours. Clipping keeps the columns inside the image line.
            around_.push_back({s.label, std::max(s.first - 1, 0), std::min(s.last + 1, width - 1)});
        }
    }

    std::vector<Span> around_;
};

} // namespace

RstLabelHistogramForAllLabelOuterContourRLE*
RstLabelHistogramForAllLabelOuterContourRLE::create(RstRoot* image, RstRoot* label,
                                                    RstHistogramDataList* list, int32_t count) {
    const char* where = "RstLabelHistogramForAllLabelOuterContourRLE::create()";
    RstInputGuard guard(image);
    if (!inputs_ok(image, label, list && count > 0, where)) {
        return nullptr;
    }
    // `count` is only tested, not handed on: the list's own label count decides which labels are
    // counted.
    auto* node = new (std::nothrow) RstLabelHistogramForAllLabelOuterContourRLE(image, label, list);
    if (!node) {
        label->end();
    }
    return rst_create_end(node, guard);
}

// Slides a window of three label rows down the image, with the labels read one row ahead of the
// row being counted. Counts are added to whatever the list already holds.
bool RstLabelHistogramForAllLabelOuterContourRLE::count_all() {
    const int64_t label_room = line_room(label_line_bytes_, int64_t(width_) * 12 + 12);
    auto pixels = try_array<uint8_t>(line_room(image()->line_bytes(), line_bytes_));
    if (!pixels) {
        rst_report(RST_E_NOMEM, "RstLabelHistogramForAllLabelOuterContour::create_histogram_rle()");
        return false;
    }
    const size_t entries = size_t(label_room / 12 + 1);
    std::unique_ptr<RstRunN[]> runs = try_array<RstRunN>(entries);
    SortedRow rows_made[3];
    ContourRow row;
    if (!runs || !rows_made[0].reserve(entries) || !rows_made[1].reserve(entries) ||
        !rows_made[2].reserve(entries) || !row.reserve(entries)) {
        return false;
    }
    // An empty raster has no first row, and the read below would fail on it.
    if (height_ == 0) {
        return true;
    }
    // rows[0] the row above, [1] the row counted, [2] the row below.
    SortedRow* rows[3] = {&rows_made[0], &rows_made[1], &rows_made[2]};
    const uint32_t most = list_->label_count();
    // Reads the next label row into slot k. The run buffer can be used again at once, because
    // take() copies the runs it keeps. A read of 0 or less leaves the slot empty and returns
    // false.
    auto read_into = [&](int k) {
        int n = labels()->read(reinterpret_cast<uint8_t*>(runs.get()));
        const int count =
            n > 0 ? rst_take_runs_n(runs.get(), int(std::min<int64_t>(n, label_room)), int(width_))
                  : 0;
        rows[k]->take(runs.get(), count, most);
        return n > 0;
    };
    // Row 0 goes to the middle slot; the slot above it is still empty, as nothing lies above the
    // first row.
    if (!read_into(1)) {
        return false;
    }
    uint32_t at = 0;
    for (uint32_t y = 0; y < height_; ++y) {
        const bool last = y + 1 == height_;
        if (!last && !read_into(2)) {
            return false;
        }
        if (last) {
            // After the rotation this slot holds an old row, which would otherwise count as one
            // below the last.
            rows[2]->clear();
        }
        // A row without runs of its own can still hold contour pixels of a label just above or
        // below, so the image line is passed over only when all three rows are empty.
        if (!rows[0]->spans().empty() || !rows[1]->spans().empty() || !rows[2]->spans().empty()) {
            if (!seek_image(at, y) || image()->read(pixels.get()) != line_bytes_) {
                return false;
            }
            at = y + 1;
            row.count(rows, pixels.get(), int32_t(width_), *list_);
        }
        // Rotates the slots without copying runs: above, current, below become current, below,
        // above. The old upper row ends up in slot 2, to be refilled or cleared in the next round.
        std::swap(rows[0], rows[1]);
        std::swap(rows[1], rows[2]);
    }
    return true;
}

bool RstLabelHistogramForAllLabelOuterContourRLE::initiate() {
    LabelRelease release{this};
    // Adding a contour pixel can need a new chunk, and the std::bad_alloc from a pool that cannot
    // grow is turned into a failed count here.
    if (!count_fits([this] { return count_all(); })) {
        end_label();
        rst_report(RST_E_NOMEM, "RstLabelHistogramForAllLabelRLE::initiate()");
        return false;
    }
    counted();
    return true;
}
