/*
 * Writes a linearised PDF in one pass over pages whose objects were recorded beforehand with their
 * numbers, references and byte lengths. create() renumbers the recorded objects, predicts their
 * new lengths and, before a page arrives, writes the linearisation dictionary, the first
 * cross-reference table, the Catalog and the hint stream built from the predictions. Pages must
 * then come in recorded order, after them the thumbnails, and last end_file(), which writes the
 * main section. The real lengths of each page and thumbnail are compared with the predictions, and
 * a difference fails the document. Values known only later are written over blanks at remembered
 * positions, so nothing already written moves.
 */
#include "imaging/pdf/write_pdf_linear_convert.h"

#include <algorithm>
#include <climits>
#include <map>
#include <new>

#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/pdf/pdf_text.h"

namespace {

const char* const kCreate = "RstWritePDFConvertLinearManager::create()";
const char* const kInitialize = "RstWritePDFConvertLinearManager::initialize()";
const char* const kPageObject = "RstWritePDFConvertLinearManager::write_page_object()";
const char* const kContents = "RstWritePDFConvertLinearManager::write_mrc_page_contents()";
const char* const kImage = "RstWritePDFConvertLinearManager::write_unmasked_image()";
const char* const kEndPage = "RstWritePDFConvertLinearManager::end_page()";
const char* const kThumbnail = "RstWritePDFConvertLinearManager::write_thumbnail()";
const char* const kEndFile = "RstWritePDFConvertLinearManager::end_file()";
// The plain manager numbers Pages 3.
constexpr int kOldPages = 3;

// A minus sign counts as one character: 7 gives 1, 120 gives 3, -5 gives 2. renumber() uses the
// difference of two such counts to correct an object's length.
int digits(int64_t v) {
    int n = v < 0 ? 2 : 1;
    for (v = v < 0 ? -v : v; v >= 10; v /= 10) {
        ++n;
    }
    return n;
}

// Binary digits of a difference: 0 for 0.
int width_of(int64_t d) {
    int n = 0;
    // 5 is 101 in binary and takes three rounds, so it gives 3. A width of 0 makes
    // BitPacker::put() write nothing, so a column whose values are all equal takes no room in a
    // hint table.
    for (uint64_t v = uint64_t(d); v != 0; v >>= 1) {
        ++n;
    }
    return n;
}

// Values of a fixed bit width, most significant bit first, without gaps;
// the last byte is padded with zero bits.
class BitPacker {
public:
    // Bits above `bits` are dropped, so the width must come from the largest value of the column.
    // put(5, 3) followed by pad() gives the byte 10100000, or 0xA0.
    void put(uint64_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc_ = uint8_t((acc_ << 1) | ((value >> b) & 1));
            if (++used_ == 8) {
                bytes_ += char(acc_);
                acc_ = 0;
                used_ = 0;
            }
        }
    }
    // Called after each column so that the next one begins on a new byte; on a byte boundary it
    // adds nothing.
    void pad() {
        if (used_ != 0) {
            bytes_ += char(uint8_t(acc_ << (8 - used_)));
            acc_ = 0;
            used_ = 0;
        }
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
    uint8_t acc_ = 0;
    int used_ = 0;
};

// High byte first, low 16 bits only: 300 gives the bytes 1 and 44.
void put16(std::string& s, int64_t v) {
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

// Four bytes whatever the value, which lets fill_number() write over a zero put here earlier.
void put32(std::string& s, int64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        s += char((v >> shift) & 0xFF);
    }
}

std::string spaces(size_t n) {
    return std::string(n, ' ');
}

} // namespace

RstWritePDFConvertLinearManager* RstWritePDFConvertLinearManager::create(
    OutputStorage* storage, const std::vector<RstPDFLinearPage>& pages,
    const std::vector<RstPDFLinearThumbnail>& thumbnails, int longest_run, const RstPDFInfo* info) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    // At least one page is a precondition of all that follows: renumber() and the hint tables take
    // pages_.front() without asking.
    if (pages.empty()) {
        rst_report(RST_E_HEADER, kCreate);
        return nullptr;
    }
    std::unique_ptr<RstWritePDFConvertLinearManager> manager;
    try {
        manager.reset(
            new RstWritePDFConvertLinearManager(storage, pages, thumbnails, longest_run, info));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    if (!manager->initialize()) {
        // Header bytes may already be in the storage, so the manager goes through the base class's
        // release() and not through a plain delete.
        RstWriteMultiPageManager::release(manager.release());
        return nullptr;
    }
    return manager.release();
}

RstWritePDFConvertLinearManager::RstWritePDFConvertLinearManager(
    OutputStorage* storage, const std::vector<RstPDFLinearPage>& pages,
    const std::vector<RstPDFLinearThumbnail>& thumbnails, int longest_run, const RstPDFInfo* info)
    : RstWritePDFManager(storage, info), pages_(pages), thumbnails_(thumbnails),
      longest_run_(longest_run) {}

void RstWritePDFConvertLinearManager::fail(int code, const char* where) {
    // A positive failure_ means none so far. Only the first code is kept, and end_file() makes it
    // the outcome.
    if (failure_ > 0) {
        failure_ = code;
    }
    set_state(STATE_FAILED);
    rst_report(code, where);
}

// Works in two passes, since an object may refer to one numbered after it: first `mapped` gets the
// new number of each old one, then lengths and references are converted. With six objects on each
// of two pages and no thumbnails, p is 12: the second page gets 1 to 6, Info 7, Pages 8, the
// linearisation dictionary 9, the Catalog 10, the first page 11 to 16, the hint stream 17 and its
// length 18.
bool RstWritePDFConvertLinearManager::renumber() {
    // Pages after the first, then the thumbnails, from 1; then Info, Pages,
    // the linearisation dictionary and the Catalog; then the first page; then
    // the hint stream and its length.
    int p = 0;
    for (const RstPDFLinearPage& page : pages_) {
        p += page.count();
    }
    // A thumbnail takes two numbers, one for its image and one for the length object.
    p += int(thumbnails_.size()) * 2;
    first_count_ = pages_.front().count();
    total_ = p;
    // Pages is entered at once with a provisional 0, so that a record using its old number is
    // refused as a duplicate. The real number is set further down, before references are
    // converted.
    std::map<int, int> mapped{{kOldPages, 0}};
    int next = 1;
    auto assign = [&](const RstPDFLinearObject& o) {
        if (!mapped.emplace(o.number, next++).second) {
            return false; // a number recorded twice
        }
        return true;
    };
    for (size_t i = 1; i < pages_.size(); ++i) {
        for (const auto& list : pages_[i].lists) {
            for (const RstPDFLinearObject& o : list) {
                if (!assign(o)) {
                    return false;
                }
            }
        }
    }
    for (const RstPDFLinearThumbnail& t : thumbnails_) {
        if (!assign(t.image) || !assign(t.length)) {
            return false;
        }
    }
    info_ = p - first_count_ + 1;
    pages_object_ = p - first_count_ + 2;
    linearization_ = p - first_count_ + 3;
    catalog_ = p - first_count_ + 4;
    mapped[kOldPages] = pages_object_;
    // The linearisation dictionary, the Catalog, the first page and the two hint objects thus form
    // one unbroken range of numbers, which lets the first cross-reference table be a single
    // section.
    next = p - first_count_ + 5;
    for (const auto& list : pages_.front().lists) {
        for (const RstPDFLinearObject& o : list) {
            if (!assign(o)) {
                return false;
            }
        }
    }
    hint_ = p + 5;
    hint_length_number_ = p + 6;
    // Indexed by new number. -1 stays for objects without a prediction, such as Info and Pages,
    // and matches no written length in check_lengths().
    predicted_.assign(size_t(p) + 7, -1);
    auto convert = [&](const RstPDFLinearObject& o, RstPDFLinearObject& to) {
        auto n = mapped.find(o.number);
        if (n == mapped.end()) {
            return false;
        }
        to.number = n->second;
        to.references.clear();
        // Only the printed numbers change, so the length moves by their digits. Object 9 becoming
        // 12 gains one byte; if it refers to 10 and that becomes 7, it loses one again and the
        // length stays. A number printed twice in the object must therefore stand twice in its
        // references.
        to.length = o.length + digits(to.number) - digits(o.number);
        for (int r : o.references) {
            auto m = mapped.find(r);
            if (m == mapped.end()) {
                return false; // a reference to an object the records lack
            }
            to.references.push_back(m->second);
            to.length += digits(m->second) - digits(r);
        }
        predicted_[size_t(to.number)] = to.length;
        return true;
    };
    for (RstPDFLinearPage& page : pages_) {
        page.object_count = page.count();
        for (int k = 0; k < RstPDFLinearPage::KINDS; ++k) {
            page.renumbered[k].resize(page.lists[k].size());
            for (size_t j = 0; j < page.lists[k].size(); ++j) {
                if (!convert(page.lists[k][j], page.renumbered[k][j])) {
                    return false;
                }
            }
        }
    }
    for (RstPDFLinearThumbnail& t : thumbnails_) {
        RstPDFLinearObject image, length;
        if (!convert(t.image, image) || !convert(t.length, length)) {
            return false;
        }
        // The new numbers replace the old ones in the record itself, so a second run of renumber()
        // would not find what it expects. Pages keep both forms, in `lists` and `renumbered`.
        t.image = image;
        t.length = length;
    }
    return true;
}

// The two array sizes leave out the table headers, which write_hint_stream() adds itself when it
// works out where the tables begin.
std::string RstWritePDFConvertLinearManager::hint_tables(size_t& page_arrays, size_t& shared_arrays,
                                                         size_t& thumbnail_at) {
    std::string s;
    page_arrays = page_offset_table(s);
    shared_arrays = shared_object_table(s);
    thumbnail_at = s.size();
    if (!thumbnails_.empty()) {
        thumbnail_table(s);
    }
    return s;
}

// The header takes 36 bytes, a size write_hint_stream() relies on; only the size of the arrays
// behind it is returned. The arrays hold differences from the least value: lengths of 5000, 5300
// and 5100 differ by at most 300, need 9 bits each and fill 27 bits, padded to 4 bytes.
size_t RstWritePDFConvertLinearManager::page_offset_table(std::string& s) const {
    // The counts and lengths are those the pages are written with: the
    // first page's without the hint stream.
    std::vector<int64_t> counts, lengths;
    for (const RstPDFLinearPage& page : pages_) {
        int64_t length = 0;
        for (const auto& list : page.renumbered) {
            for (const RstPDFLinearObject& o : list) {
                length += o.length;
            }
        }
        counts.push_back(page.object_count);
        lengths.push_back(length);
    }
    const int64_t least_count = *std::min_element(counts.begin(), counts.end());
    const int64_t most_count = *std::max_element(counts.begin(), counts.end());
    const int64_t least_length = *std::min_element(lengths.begin(), lengths.end());
    const int64_t most_length = *std::max_element(lengths.begin(), lengths.end());
    const int count_bits = width_of(most_count - least_count);
    const int length_bits = width_of(most_length - least_length);
    put32(s, least_count);
    put32(s, 0); // the first page's page object: filled once the hint stream is placed
    put16(s, count_bits);
    put32(s, least_length);
    put16(s, length_bits);
    put32(s, 0);
    put16(s, 0);
    put32(s, 0);
    put16(s, length_bits);
    put16(s, 0);
    put16(s, 0);
    put16(s, 0);
    put16(s, 8);
    BitPacker pages;
    for (int64_t c : counts) {
        pages.put(uint64_t(c - least_count), count_bits);
    }
    pages.pad();
    for (int repeat = 0; repeat < 2; ++repeat) {
        // Page lengths, then the same as content stream lengths.
        for (int64_t l : lengths) {
            pages.put(uint64_t(l - least_length), length_bits);
        }
        pages.pad();
    }
    s += pages.bytes();
    return pages.bytes().size();
}

// The header takes 24 bytes, which write_hint_stream() adds to find the thumbnail table. Bytes 4
// to 7 are filled in there as well.
size_t RstWritePDFConvertLinearManager::shared_object_table(std::string& s) const {
    // The first page's objects, one group each.
    std::vector<int64_t> first;
    for (const auto& list : pages_.front().renumbered) {
        for (const RstPDFLinearObject& o : list) {
            first.push_back(o.length);
        }
    }
    const int64_t least_object = *std::min_element(first.begin(), first.end());
    const int64_t most_object = *std::max_element(first.begin(), first.end());
    const int object_bits = width_of(most_object - least_object);
    put32(s, 0);
    put32(s, 0); // the linearisation dictionary: known once written
    put32(s, int64_t(first.size()));
    // The count of the first page's entries and the count of all entries are the same, because no
    // later page's object is listed.
    put32(s, int64_t(first.size()));
    put16(s, 0);
    put32(s, least_object);
    put16(s, object_bits);
    BitPacker shared;
    for (int64_t l : first) {
        shared.put(uint64_t(l - least_object), object_bits);
    }
    shared.pad();
    // One flag bit per object, rounded up to whole bytes: 8 objects take one byte, 9 take two.
    shared.bytes().append((first.size() + 7) / 8, '\0'); // no MD5 signatures
    s += shared.bytes();
    return shared.bytes().size();
}

void RstWritePDFConvertLinearManager::thumbnail_table(std::string& s) const {
    // One entry per thumbnail, with the run of pages without one before it.
    std::vector<int64_t> runs, sizes;
    int run = 0;
    size_t t = 0;
    // thumbnails_ must be in page order, since it advances by one at each page that has a
    // thumbnail. If pages 1 and 4 of four have one, the runs are 0 and 2. Pages behind the last
    // thumbnail leave no entry.
    for (const RstPDFLinearPage& page : pages_) {
        if (!page.has_thumbnail) {
            ++run;
            continue;
        }
        runs.push_back(run);
        run = 0;
        const RstPDFLinearThumbnail& thumb = thumbnails_[t++];
        sizes.push_back(thumb.image.length + thumb.length.length);
    }
    const int64_t least_size = *std::min_element(sizes.begin(), sizes.end());
    const int64_t most_size = *std::max_element(sizes.begin(), sizes.end());
    // Runs are stored whole, not as differences, in a width made from the caller's longest run.
    // That value must not be below a run counted above, or put() would cut off its high bits.
    const int run_bits = width_of(longest_run_);
    const int size_bits = width_of(most_size - least_size);
    put32(s, thumbnails_.front().image.number);
    put32(s, 0); // its location: filled when it is written
    put32(s, int64_t(thumbnails_.size()));
    put16(s, run_bits);
    put32(s, least_size);
    put16(s, size_bits);
    put32(s, 2); // image and length
    put16(s, 0);
    // renumber() places Info directly after the last thumbnail, so its number names the first
    // object behind them.
    put32(s, info_);
    put32(s, 0); // where the objects after the thumbnails begin
    put32(s, 0);
    put32(s, 0);
    BitPacker thumbs;
    for (int64_t r : runs) {
        thumbs.put(uint64_t(r), run_bits);
    }
    thumbs.pad();
    for (int64_t z : sizes) {
        thumbs.put(uint64_t(z - least_size), size_bits);
    }
    thumbs.pad();
    s += thumbs.bytes();
}

// Writes over what stands at the position and returns to the end, where the next write must go.
// The value has to fit the room left for it, or it would run into the text behind.
bool RstWritePDFConvertLinearManager::fill_text(int position, const std::string& value) {
    OutputStorage* out = storage();
    if (out->seek_from_begin(position) != position || !write_storage(value, false) ||
        !out->to_end()) {
        rst_report(RST_E_IO, kEndFile);
        return false;
    }
    return true;
}

bool RstWritePDFConvertLinearManager::fill_text(int position, int64_t value) {
    // The digits start at the left of the blanks; the spaces left over are white space to a PDF
    // reader.
    RstPDFText t;
    t.number(value);
    return fill_text(position, t.str());
}

// For the binary fields of the hint tables: four bytes, high byte first, over the zero that
// put32() left there.
bool RstWritePDFConvertLinearManager::fill_number(int position, int64_t value) {
    std::string s;
    put32(s, value);
    return fill_text(position, s);
}

// Object 1 is the first one written behind the first page's part: the second page's page object,
// or the first thumbnail, or Info in a one-page document without thumbnails. The call must come
// before that object is written, so that the current position is the value of /E.
bool RstWritePDFConvertLinearManager::mark_first_page_end(int number) {
    if (number != 1 || e_filled_) {
        return true;
    }
    e_filled_ = true;
    return fill_text(at_e_, int64_t(storage()->tell()));
}

bool RstWritePDFConvertLinearManager::initialize() {
    // This has to come first, as the parts written below contain the new numbers and the predicted
    // lengths.
    if (!renumber()) {
        rst_report(RST_E_NOMEM, kInitialize);
        return false;
    }
    // The header lines and the object writer as the plain manager has them.
    in_base_initialize_ = true;
    const bool base = RstWritePDFManager::initialize();
    in_base_initialize_ = false;
    if (!base) {
        return false;
    }
    // Entry 0 heads the list of free objects. It belongs to the main table, which counts from 0;
    // the first table begins at linearization_.
    main_.add(0, 0, 65535, 'f');
    first_page_mode_ = true;
    return write_linearization_dictionary() && write_catalog() && write_hint_stream();
}

bool RstWritePDFConvertLinearManager::write_linearization_dictionary() {
    OutputStorage* out = storage();
    const int offset = out->tell();
    if (!begin_object(linearization_)) {
        return false;
    }
    RstPDFText t;
    t.add("<<\n/Linearized 1\n/O ").number(pages_.front().renumbered[0].front().number);
    t.add("\n/H [ ");
    if (!write_storage(t, false)) {
        return false;
    }
    // Each at_ position is taken directly before its blanks. /H gets two numbers and a space, at
    // most 21 characters for int positions, so 33 blanks are enough.
    at_h_ = out->tell();
    if (!write_storage(spaces(33) + "]\n/L ", false)) {
        return false;
    }
    at_l_ = out->tell();
    if (!write_storage(spaces(32) + "\n/E ", false)) {
        return false;
    }
    at_e_ = out->tell();
    RstPDFText n;
    n.add(spaces(32)).add("\n/N ").number(int64_t(pages_.size())).add("\n/T ");
    if (!write_storage(n, false)) {
        return false;
    }
    at_t_ = out->tell();
    if (!write_storage(spaces(32) + "\n>>\nendobj", true)) {
        return false;
    }
    add_xref_entry(linearization_, offset, 0);

    first_xref_ = out->tell();
    // The four are the linearisation dictionary, the Catalog, the hint stream and its length. With
    // six objects on the first page the section has 10 entries.
    const int entries = first_count_ + 4;
    RstPDFText x;
    x.add("xref\n").number(linearization_).add(' ').number(entries);
    if (!write_storage(x, true)) {
        return false;
    }
    first_entries_ = out->tell();
    std::string blank;
    for (int i = 0; i < entries; ++i) {
        // A cross-reference entry is exactly 20 bytes, so lines of that size let end_file() put
        // the table here without touching the trailer.
        blank += spaces(19) + "\n";
    }
    RstPDFText trailer;
    // /Size is one above the highest number in use, which is the hint length's total_ + 6.
    trailer.add("trailer\n<<\n/Size ").number(total_ + 7).add(" /Root ").reference(catalog_);
    trailer.add(" /Info ").reference(info_).add(" /Prev ");
    if (!write_storage(blank, false) || !write_storage(trailer, false)) {
        return false;
    }
    at_prev_ = out->tell();
    // The 0 is no real position; the startxref that leads to a table is written at the end of the
    // file by write_startxref().
    return write_storage(spaces(32) + ">>", true) && write_storage("startxref 0\n%%EOF", true);
}

bool RstWritePDFConvertLinearManager::write_catalog() {
    const int offset = storage()->tell();
    RstPDFText c;
    c.add("<<\n/Type /Catalog\n/Pages ").reference(pages_object_);
    c.add("\n/ViewerPreferences\n<<\n");
    if (info().fit_window) {
        c.add("/FitWindow true\n");
    }
    c.add(">>\n");
    if (!thumbnails_.empty()) {
        c.add("/PageMode /UseThumbs\n");
    }
    c.add(">>\nendobj");
    if (!begin_object(catalog_) || !write_storage(c, true)) {
        return false;
    }
    add_xref_entry(catalog_, offset, 0);
    return true;
}

bool RstWritePDFConvertLinearManager::write_hint_stream() {
    OutputStorage* out = storage();
    RstPDFObject& o = object_writer();
    size_t page_arrays = 0, shared_arrays = 0, thumbnail_at = 0;
    const std::string tables = hint_tables(page_arrays, shared_arrays, thumbnail_at);
    // Where the shared object table begins: the page table's 36-byte header and its arrays. With
    // 20 bytes of page arrays /S is 56, and with 12 bytes of shared arrays /T is 56 + 24 + 12 =
    // 92.
    const int64_t s = 36 + int64_t(page_arrays);
    hint_offset_ = out->tell();
    RstPDFText d;
    d.add("<</S ").number(s).add(' ');
    if (!thumbnails_.empty()) {
        d.add("/T ").number(s + 24 + int64_t(shared_arrays)).add(' ');
    }
    d.add("/Length ").reference(hint_length_number_).add(">>");
    if (!begin_object(hint_)) {
        return false;
    }
    if (!write_storage(d, true) || !o.begin_stream()) {
        return false;
    }
    // The place of the first table byte. Later corrections of the hint tables count from here, so
    // it must be taken after the stream has begun and before the tables are written.
    hint_data_ = out->tell();
    thumbnail_at_ = int(thumbnail_at);
    if (!write_storage(tables, false) || !o.end_stream_object()) {
        return false;
    }
    hint_length_offset_ = out->tell();
    if (!o.write_object_len(hint_length_number_)) {
        return false;
    }
    // Covers the stream and its length object, which both lie between the Catalog and the first
    // page. Positions inside the hint tables are counted as if these bytes were not there, so
    // write_thumbnail() and end_file() subtract this length.
    hint_length_ = out->tell() - hint_offset_;
    RstPDFText h;
    h.number(hint_offset_).add(' ').number(hint_length_);
    // The first page's page object lies where the hint stream begins once
    // the stream is taken out; the shared objects begin with the
    // linearisation dictionary.
    const int shared_header = hint_data_ + int(s);
    int linearization_offset = 0;
    for (const auto& e : first_.entries()) {
        if (e.number == linearization_) {
            linearization_offset = e.offset;
        }
    }
    return fill_text(at_h_, h.str()) && fill_number(hint_data_ + 4, hint_offset_) &&
           fill_number(shared_header + 4, linearization_offset);
}

void RstWritePDFConvertLinearManager::add_xref_entry(int number, int offset, int generation) {
    if (in_base_initialize_) {
        return; // the plain manager's Info, Catalog and Pages: numbered anew here
    }
    (first_page_mode_ ? first_ : main_).add(offset, number, generation, 'n');
    // Kept besides the tables for check_lengths(), which takes an object's end from the next one's
    // offset. Objects must therefore be entered in the order they are written.
    entries_.push_back({number, offset});
}

void RstWritePDFConvertLinearManager::write_page_object(const RstHeader& header, RstRoot*,
                                                        int resolution, uint32_t rotation) {
    // A page beyond the recorded ones is only reported. State and layout stay as they are, so the
    // document can still be completed.
    if (page_index_ + 1 >= int(pages_.size())) {
        rst_report(RST_E_INVALID, kPageObject);
        return;
    }
    if (state() != STATE_CREATED && state() != STATE_PAGE_ENDED) {
        // The page before failed: the layout cannot take another page.
        fail(RST_E_BROKEN, kPageObject);
        return;
    }
    ++page_index_;
    const RstPDFLinearPage& page = pages_[size_t(page_index_)];
    RstPDFObject& o = object_writer();
    o.resolution = resolution;
    const auto& level = page.renumbered[RstPDFLinearPage::PAGE_LEVEL];
    RstPDFObject::PageNumbers& n = o.numbers;
    n = RstPDFObject::PageNumbers();
    // The record must begin with the page object, the contents, their length and the resources, in
    // this order; a fifth object is the palette.
    if (level.size() < 4) {
        fail(RST_E_BROKEN, kPageObject);
        return;
    }
    n.page = level[0].number;
    n.contents = level[1].number;
    n.contents_length = level[2].number;
    n.resources = level[3].number;
    n.palette = level.size() > 4 ? level[4].number : 0;
    // The page object names its thumbnail long before that is written. thumbnail_for_page_ counts
    // the thumbnails given to pages, thumbnails_written_ those written after the last page.
    if (page.has_thumbnail && thumbnail_for_page_ < thumbnails_.size()) {
        n.thumbnail = thumbnails_[thumbnail_for_page_].image.number;
        n.thumbnail_length = thumbnails_[thumbnail_for_page_].length.number;
        ++thumbnail_for_page_;
    }
    // The first kind with at least two objects supplies the image and its length object; kinds
    // after it are not looked at.
    for (int k = RstPDFLinearPage::IMAGES; k < RstPDFLinearPage::KINDS; ++k) {
        if (page.renumbered[k].size() >= 2) {
            n.image = page.renumbered[k][0].number;
            n.image_length = page.renumbered[k][1].number;
            break;
        }
    }
    first_page_mode_ = page_index_ == 0;
    mrc_page_ = false;
    image_page_ = false;
    // end_page() compares the number of entries with this page's record, so those of the page
    // before must go.
    entries_.clear();
    if (!mark_first_page_end(n.page)) {
        return;
    }
    // Set before the write on purpose of order: if write_page() fails, the page stays open with
    // mrc_page_ false, end_page() does nothing, and the next page or end_file() finds the document
    // broken.
    set_state(STATE_PAGE_OBJECT);
    const int offset = storage()->tell();
    if (!o.write_page(pages_object_, header.width, header.height, rotation)) {
        return;
    }
    add_xref_entry(n.page, offset, 0);
}

bool RstWritePDFConvertLinearManager::write_mrc_page_contents(const RstHeader& header,
                                                              RstMRCCanvas& canvas) {
    RstPDFObject& o = object_writer();
    if (state() != STATE_PAGE_OBJECT) {
        return false;
    }
    auto* image = canvas.objects.size() == 1
                      ? dynamic_cast<RstMRCCanvas::UnmaskedImage*>(canvas.objects.front())
                      : nullptr;
    // Only a lone unmasked image with a recorded number goes this way. Its pixels come later
    // through write_unmasked_image(), which image_page_ tells to use the recorded numbers.
    if (image && o.numbers.image != 0) {
        // Placed by the page's option as the plain writer placed it; the
        // header is the image's.
        if (!o.write_image_contents(header.width, header.height)) {
            return false;
        }
        if (!finish_page_contents(header, false)) {
            return false;
        }
        image_page_ = true;
        mrc_page_ = true;
        return true;
    }
    // Every number comes from the page's record: an object beyond the
    // recorded image would need numbers the layout does not have.
    int running = INT_MAX / 2;
    const int unused = running;
    if (!o.write_contents_object(canvas, running)) {
        return false;
    }
    // The start value lies far above the numbers in use. A change shows that an object took a
    // number outside the record, and as its bytes are already written, the whole document fails.
    if (running != unused) {
        fail(RST_E_BROKEN, kContents);
        return false;
    }
    if (!finish_page_contents(header, true)) {
        return false;
    }
    mrc_page_ = true;
    return true;
}

bool RstWritePDFConvertLinearManager::write_unmasked_image(RstRoot* reader) {
    if (!image_page_) {
        return RstWritePDFManager::write_unmasked_image(reader);
    }
    // Holds the reader so that the early returns below free it; release() hands it on to
    // write_image_object().
    RstNodePtr pending(reader);
    // Cleared as soon as the call for the image comes. If it is still set in end_page(), the image
    // was announced but never given.
    image_page_ = false;
    RstPDFObject& o = object_writer();
    if (!reader) {
        rst_report(RST_E_INVALID, kImage);
        return false;
    }
    const RstHeader h(*reader);
    if (h.has_colormap() != (o.numbers.palette != 0)) {
        // The page's record and its image disagree about the palette.
        fail(RST_E_BROKEN, kImage);
        return false;
    }
    if (h.has_colormap()) {
        if (!o.write_palette(*h.colormap)) {
            return false;
        }
        // offset() is the start of the object just written, so the entry is made before the next
        // object begins.
        add_xref_entry(o.numbers.palette, o.offset(), 0);
    }
    if (!o.write_image_object(pending.release(), o.numbers.image, o.numbers.image_length, 0)) {
        return false;
    }
    add_xref_entry(o.numbers.image, o.offset(), 0);
    if (!o.write_length(o.numbers.image_length)) {
        return false;
    }
    add_xref_entry(o.numbers.image_length, o.offset(), 0);
    return true;
}

// An object reaches to the next entry's offset, the last one to the end of the storage. Entries at
// 1000 and 1240 with the end at 1300 give lengths of 240 and 60. Bytes written without an entry of
// their own count towards the object before them.
bool RstWritePDFConvertLinearManager::check_lengths(size_t first, const char* where) {
    const int end = storage()->tell();
    for (size_t i = first; i < entries_.size(); ++i) {
        const int next = i + 1 < entries_.size() ? entries_[i + 1].offset : end;
        const int number = entries_[i].number;
        const int64_t written = int64_t(next) - entries_[i].offset;
        if (number <= 0 || size_t(number) >= predicted_.size() ||
            predicted_[size_t(number)] != written) {
            // The hint tables were written from the predictions.
            fail(RST_E_BROKEN, where);
            return false;
        }
    }
    return true;
}

void RstWritePDFConvertLinearManager::end_page() {
    RstPDFObject& o = object_writer();
    if (state() != STATE_PAGE_OBJECT || !mrc_page_) {
        return;
    }
    mrc_page_ = false;
    // The page is broken when its announced image never came, when mixed-raster images are still
    // to be written, or when more or fewer objects were entered than recorded.
    if (image_page_ || !o.mrc_images_written() ||
        entries_.size() != size_t(pages_[size_t(page_index_)].object_count)) {
        fail(RST_E_BROKEN, kEndPage);
        return;
    }
    if (!check_lengths(0, kEndPage)) {
        return;
    }
    set_state(STATE_PAGE_ENDED);
    ++pages_done_;
    count_kept_page();
}

bool RstWritePDFConvertLinearManager::write_thumbnail(RstRoot* reader) {
    RstNodePtr pending(reader);
    if (thumbnails_written_ >= thumbnails_.size() || state() != STATE_PAGE_ENDED ||
        pages_done_ != pages_.size()) {
        // Thumbnails follow all pages, one per recorded thumbnail.
        fail(RST_E_BROKEN, kThumbnail);
        return false;
    }
    first_page_mode_ = false;
    OutputStorage* out = storage();
    // The place of the first thumbnail goes into bytes 4 to 7 of the thumbnail table, once. At
    // byte 50000 with a hint_length_ of 400 the value is 49600.
    if (thumbnails_written_ == 0 &&
        !fill_number(hint_data_ + thumbnail_at_ + 4, int64_t(out->tell()) - hint_length_)) {
        return false;
    }
    const RstPDFLinearThumbnail& t = thumbnails_[thumbnails_written_];
    RstPDFObject& o = object_writer();
    o.numbers.thumbnail = t.image.number;
    o.numbers.thumbnail_length = t.length.number;
    if (!mark_first_page_end(t.image.number)) {
        return false;
    }
    entries_.clear();
    if (!RstWritePDFManager::write_thumbnail(pending.release()) || !check_lengths(0, kThumbnail)) {
        return false;
    }
    // Counted only after the lengths agreed; end_file() needs the full number to complete the
    // document.
    ++thumbnails_written_;
    return true;
}

void RstWritePDFConvertLinearManager::end_file() {
    if (state() == STATE_ENDED) {
        return;
    }
    // Without all recorded pages and thumbnails, or after a failure, the output ends without a
    // main section. The outcome is then the first failure's code, or RST_E_BROKEN when none was
    // kept.
    const bool complete = state() == STATE_PAGE_ENDED && pages_done_ == pages_.size() &&
                          thumbnails_written_ == thumbnails_.size() && failure_ > 0;
    set_state(STATE_ENDED);
    if (!complete) {
        // The hint tables describe pages that never came: no main section.
        const int code = failure_ <= 0 ? failure_ : RST_E_BROKEN;
        set_outcome(false, code);
        record_failure(code);
        rst_record_status(code);
        return;
    }
    OutputStorage* out = storage();
    first_page_mode_ = true;
    // The hint objects were written before the first page but carry the highest numbers, so they
    // are entered last. They bring the first table to its first_count_ + 4 entries.
    add_xref_entry(hint_, hint_offset_, 0);
    add_xref_entry(hint_length_number_, hint_length_offset_, 0);
    const int end = out->tell();
    std::string table;
    {
        // The first-page table over its placeholder lines.
        if (first_.size() != size_t(first_count_) + 4 ||
            out->seek_from_begin(first_entries_) != first_entries_ || !first_.output(out) ||
            out->tell() != first_entries_ + 20 * (first_count_ + 4) || !out->to_end() ||
            out->tell() != end) {
            // The table must fill its blanks exactly: 10 entries take 200 bytes. More would run
            // over the trailer, fewer would leave blank lines inside the table.
            fail(RST_E_BROKEN, kEndFile);
            return;
        }
    }
    // Byte 30 of the thumbnail table is the field behind Info's number. Info is written next, so
    // the current position, less the hint stream, is its place.
    if (!thumbnails_.empty() &&
        !fill_number(hint_data_ + thumbnail_at_ + 30, int64_t(out->tell()) - hint_length_)) {
        return;
    }
    first_page_mode_ = false;
    if (!mark_first_page_end(info_)) {
        return;
    }
    const int info_offset = out->tell();
    if (!write_info_object(info_)) {
        return;
    }
    add_xref_entry(info_, info_offset, 0);
    const int pages_offset = out->tell();
    RstPDFText kids;
    kids.add("<<\n/Type /Pages\n/Kids [");
    // Kids follow the order of the pages, not of the numbers: in the two-page example of
    // renumber(), object 11 comes before object 1.
    for (const RstPDFLinearPage& page : pages_) {
        kids.reference(page.renumbered[0].front().number).add(' ');
    }
    kids.add("]\n/Count ").number(int64_t(pages_.size())).add("\n>>\nendobj");
    if (!begin_object(pages_object_) || !write_storage(kids, true)) {
        return;
    }
    add_xref_entry(pages_object_, pages_offset, 0);
    // Entry 0, the objects of later pages and thumbnails, Info and Pages. In the same example that
    // is 12 - 6 + 3 = 9, the numbers 0 to 8.
    if (main_.size() != size_t(total_ - first_count_) + 3) {
        fail(RST_E_BROKEN, kEndFile);
        return;
    }
    // Must come directly before write_xref(), while the current position is still the start of the
    // main table.
    if (!fill_text(at_prev_, int64_t(out->tell()))) {
        return;
    }
    write_xref();
    RstPDFText trailer;
    // This trailer needs no /Root or /Info, because readers arrive from the first table's trailer,
    // which has both.
    trailer.add("trailer\n<<\n/Size ").number(int64_t(main_.size())).add("\n>>");
    if (!write_storage(trailer, true)) {
        return;
    }
    write_startxref();
    // /L is the length of the whole file, so it is taken after the last line. Filling it in writes
    // over blanks and does not change that length.
    if (!fill_text(at_l_, int64_t(out->tell()))) {
        return;
    }
    set_outcome(true, RST_OK);
}

void RstWritePDFConvertLinearManager::write_xref() {
    OutputStorage* out = storage();
    RstPDFText t;
    // The count is written without a line end, so that the position put into /T is that of the
    // white space before the first entry, as the format asks. The empty write then ends the line.
    t.add("xref\n0 ").number(int64_t(main_.size()));
    if (!write_storage(t, false) || !fill_text(at_t_, int64_t(out->tell())) ||
        !write_storage("", true) || !main_.output(out)) {
        fail(RST_E_IO, kEndFile);
    }
}

// Names the first-page table, not the main one just written: a reader starting from the end of the
// file goes to that table and follows its /Prev to the main one.
void RstWritePDFConvertLinearManager::write_startxref() {
    RstPDFText t;
    t.add("startxref ").number(first_xref_).add("\n%%EOF");
    write_storage(t, true);
}
