/*
 * Reads TIFF directories into header records, going from page to page by next-IFD offsets and down
 * into children by SubIFD offsets. read_page() checks the file header and walks to one page,
 * read() fills that page and its children, and read_chain() starts at page 1 and links the later
 * pages through `next`. One RstTIFFReadWalk accompanies a whole reading, and an offset is entered
 * there before its directory is read, so offsets that form a loop end in a refusal. A result of 0
 * means nothing was read; the reason is in the record's status.
 */
#include "imaging/tiff/read_tiff_header.h"

#include <algorithm>
#include <new>

#include "imaging/core/status.h"

using namespace rst_tiff;

namespace {

// The record status of an IFD that could not be read on the way to a page.
int32_t walk_failure(int32_t state) {
    // Input and memory failures keep their own codes; whatever else stopped the walk counts as a
    // broken file.
    switch (state) {
    case RstReadTIFFImageFileDirectory::STATE_INPUT_FAILED:
        return RST_E_IO;
    case RstReadTIFFImageFileDirectory::STATE_NO_MEMORY:
        return RST_E_NOMEM;
    default:
        return RST_E_BROKEN;
    }
}

// A branch whose IFD was read before in this walk, or lies too deep.
void refuse_branch(RstReadTIFFHeaderBase& branch) {
    // The refused record stays where it is, so `children` keeps the same indices as sub_ifds and
    // the status shows which branch was not followed.
    branch.record()->status = RST_E_BROKEN;
}

} // namespace

int RstReadTIFFTagsBase::read_at(InputStorage* stream, uint16_t mark, uint32_t offset,
                                 int8_t level) {
    DataInput in(stream, rst_tiff_is_little_endian(mark) ? 1 : 0);
    if (!rst_tiff_seek(in, offset)) {
        // Nothing to read there: the directory reads as broken.
        in.to_end();
    }
    RstTIFFIFDReader* interpreter = reader();
    // When reader() gives null, the entries are just kept in `ifd` and `level` plays no part.
    bool ok = interpreter ? interpreter->read(in, level) : ifd.read(in, false) > 0;
    // An interpreter that succeeds on a directory of size 0 also yields 0, which callers treat
    // like a failed read.
    return ok ? int(ifd.size()) : 0;
}

// ---------------------------------------------------------------------------

RstReadTIFFHeaderBase::~RstReadTIFFHeaderBase() {
    children.clear();
    // Each page's `next` is detached before the page is deleted, so its own destructor finds no
    // chain to follow. Without that, destructors would nest once per page, and a file with very
    // many pages could exhaust the stack.
    RstReadTIFFHeaderBase* page = std::exchange(next, nullptr);
    while (page) {
        RstReadTIFFHeaderBase* after = std::exchange(page->next, nullptr);
        delete page;
        page = after;
    }
}

int RstReadTIFFHeaderBase::read(InputStorage* stream, uint16_t mark, uint32_t offset,
                                bool read_children, int8_t level) {
    RstTIFFReadWalk walk;
    // The starting offset is entered first, so a SubIFD that points back at this same directory is
    // refused.
    walk.enter(offset);
    return read(stream, mark, offset, read_children, level, walk, 0);
}

int RstReadTIFFHeaderBase::read(InputStorage* stream, uint16_t mark, uint32_t offset,
                                bool read_children, int8_t level, RstTIFFReadWalk& walk,
                                int depth) {
    record()->byte_order = mark;
    const int consumed = read_at(stream, mark, offset, level);
    if (consumed == 0 || !read_children) {
        return consumed;
    }
    const std::vector<uint32_t> offsets = record()->sub_ifds;
    try {
        children.clear();
        children.resize(offsets.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadTIFFHeaderBase::read()");
        return 0;
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        RstReadTIFFHeaderBase* child = create_child();
        if (!child) {
            record()->status = RST_E_NOMEM;
            break;
        }
        children[i].reset(child);
        // The page itself has depth 0, so branches down to level kMaxSubIFDDepth are read and
        // deeper ones refused. The depth is tested first, which leaves the offset of a branch that
        // is too deep out of the walk. A refusal does not stop the siblings.
        if (depth >= RstTIFFReadWalk::kMaxSubIFDDepth || !walk.enter(offsets[i])) {
            refuse_branch(*child);
            continue;
        }
        // A read that gave nothing must not keep a positive status, so that is lowered to 0, while
        // an error code already set stays because it says more. The parent's result does not
        // change when a child fails.
        if (child->read(stream, mark, offsets[i], true, level, walk, depth + 1) == 0 &&
            child->record()->status > 0) {
            child->record()->status = 0;
        }
    }
    return consumed;
}

int RstReadTIFFHeaderBase::read_page(InputStorage* storage, uint32_t page, bool read_children,
                                     int8_t level) {
    RstTIFFReadWalk walk;
    return read_page(storage, page, read_children, level, walk);
}

int RstReadTIFFHeaderBase::read_page(InputStorage* storage, uint32_t page, bool read_children,
                                     int8_t level, RstTIFFReadWalk& walk) {
    RstTIFF6Header& r = *record();
    RstTIFFImageFileHeaderRecord file;
    if (!rst_read_tiff_image_file_header(storage, file)) {
        r.status = RST_E_FORMAT;
        return 0;
    }
    r.byte_order = file.byte_order;
    if (page == 0) {
        page = 1;
    }
    DataInput in(storage, rst_tiff_is_little_endian(file.byte_order) ? 1 : 0);
    RstReadTIFFImageFileDirectory scratch;
    uint32_t offset = file.first_ifd;
    // Page 3 takes two turns, each of which reads a directory into `scratch` only to learn where
    // the next one lies.
    for (uint32_t p = 1; p < page; ++p) {
        if (offset == 0) {
            r.status = RST_E_NO_PAGE;
            return 0;
        }
        if (!walk.enter(offset)) {
            r.status = RST_E_BROKEN;
            return 0;
        }
        if (!rst_tiff_seek(in, offset)) {
            in.to_end();
        }
        if (scratch.read(in, true) == 0) {
            r.status = walk_failure(scratch.state);
            return 0;
        }
        offset = scratch.next_ifd;
    }
    // Catches a chain that ends just before the wanted page: a file of two pages asked for page 3
    // stops here, asked for page 4 inside the loop.
    if (offset == 0) {
        r.status = RST_E_NO_PAGE;
        return 0;
    }
    // The pages passed on the way are in the walk as well, so a SubIFD of the wanted page cannot
    // lead back to one of them.
    if (!walk.enter(offset)) {
        r.status = RST_E_BROKEN;
        return 0;
    }
    return read(storage, file.byte_order, offset, read_children, level, walk, 0);
}

int RstReadTIFFHeaderBase::read_chain(InputStorage* storage, int8_t level) {
    RstTIFFReadWalk walk;
    int consumed = read_page(storage, 1, true, level, walk);
    const uint16_t mark = record()->byte_order;
    RstReadTIFFHeaderBase* last = this;
    // Only a page with a positive status is trusted to name its successor, so the first failed
    // page ends the chain.
    while (last->record()->status > 0 && last->ifd.next_ifd != 0) {
        const uint32_t offset = last->ifd.next_ifd;
        RstReadTIFFHeaderBase* page = last->create_child();
        if (!page) {
            record()->status = RST_E_NOMEM;
            break;
        }
        // The page is linked before it is read, so one that fails remains visible with its status
        // and is freed along with the chain.
        last->next = page;
        last = page;
        if (!walk.enter(offset)) {
            refuse_branch(*page);
            break;
        }
        // Depth starts again at 0 for each page, but the walk is shared, so a directory already
        // read under an earlier page is refused here.
        int c = page->read(storage, mark, offset, true, level, walk, 0);
        if (c == 0 && page->record()->status > 0) {
            page->record()->status = 0;
        }
        consumed += c;
    }
    return consumed;
}

// ---------------------------------------------------------------------------

bool RstReadTIFFFXHeader::strip_rows(std::vector<uint32_t>& rows) {
    if (strip_row_counts.empty()) {
        return RstTIFF6Header::strip_rows(rows);
    }
    // One value per strip as StripRowCounts gives them, none beyond the
    // page's last row.
    rows.assign(strip_offsets.size(), 0);
    // With 100 rows and counts of 40, 40 and 40 the strips get 40, 40 and 20, and a fourth would
    // get 0. Taking the minimum also keeps the unsigned `left` from wrapping below zero. Strips
    // without a count stay at 0.
    uint32_t left = image_length;
    for (size_t i = 0; i < rows.size() && i < strip_row_counts.size(); ++i) {
        rows[i] = std::min(strip_row_counts[i], left);
        left -= rows[i];
    }
    return true;
}

RstTIFFIFDReader* RstReadTIFFFXHeader::reader() {
    // Made on first use and then kept, since it is bound to this record and its `ifd`.
    if (!reader_) {
        reader_.reset(new (std::nothrow) RstTIFFFXIFDReader(this, &ifd));
        if (!reader_) {
            rst_report(RST_E_NOMEM, "RstReadTIFFFXHeader::RstReadTIFFFXHeader()");
        }
    }
    return reader_.get();
}

RstReadTIFFHeaderBase* RstReadTIFFFXHeader::create_child() {
    // Used for SubIFDs and for the following pages alike, so the whole tree consists of records of
    // this kind.
    return new (std::nothrow) RstReadTIFFFXHeader;
}

RstReadTIFFHeader::RstReadTIFFHeader(InputStorage* storage, int8_t level) {
    if (read_chain(storage, level) == 0 && status > 0) {
        status = 0;
    }
}

RstReadTIFFHeader::RstReadTIFFHeader(InputStorage* storage, uint32_t page, bool children,
                                     int8_t level) {
    if (read_page(storage, page, children, level) == 0 && status > 0) {
        status = 0;
    }
}

// ---------------------------------------------------------------------------

RstReadTIFFGlobalParameters::RstReadTIFFGlobalParameters(InputStorage* stream,
                                                         uint16_t byte_order) {
    // Unlike read_at(), this does no seek, so the stream has to stand at the directory beforehand.
    DataInput in(stream, rst_tiff_is_little_endian(byte_order) ? 1 : 0);
    RstTIFFIFDReader* interpreter = reader();
    if (!interpreter || !interpreter->read(in, kRstTIFFLevelLenient)) {
        // Any failure ends as 0 here, replacing whatever status the interpreter may have set.
        status = 0;
    }
}

RstTIFFIFDReader* RstReadTIFFGlobalParameters::reader() {
    if (!reader_) {
        reader_.reset(new (std::nothrow) RstTIFFGlobalParameteresReader(this, &ifd));
        if (!reader_) {
            rst_report(RST_E_NOMEM, "RstReadTIFFGlobalParameters::reader()");
        }
    }
    return reader_.get();
}
