// The read side of TIFF directories: one IFD tied to the interpreter that
// turns it into a record (RstReadTIFFTagsBase), an IFD read with its
// SubIFDs, the walk to page n and the whole chain of pages
// (RstReadTIFFHeaderBase), and the TIFF-FX record that reads itself
// (RstReadTIFFFXHeader, RstReadTIFFHeader).
//
// A file is read in one walk that remembers every IFD offset it has read:
// an IFD offset met again (a SubIFD pointing back at an ancestor, a chain
// of pages coming back on itself) ends that branch with status -13, and
// SubIFDs go at most four levels deep, so no file makes the reading recurse
// or loop. The pages read before stay as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "imaging/tiff/read_tiff_image_file_directory.h"
#include "imaging/tiff/tiff_fx_ifd_reader.h"
#include "imaging/tiff/tiff_header.h"

// What one read of a file has seen.
struct RstTIFFReadWalk {
    static constexpr int kMaxSubIFDDepth = 4;
    std::set<uint32_t> visited;
    // False when `offset` was read before in this walk; else remembers it.
    bool enter(uint32_t offset) { return visited.insert(offset).second; }
};

class RstReadTIFFTagsBase {
public:
    RstReadTIFFTagsBase() = default;
    virtual ~RstReadTIFFTagsBase() = default;
    RstReadTIFFTagsBase(const RstReadTIFFTagsBase&) = delete;
    RstReadTIFFTagsBase& operator=(const RstReadTIFFTagsBase&) = delete;

    // The interpreter of this IFD; null for IFDs whose entries are only kept.
    virtual RstTIFFIFDReader* reader() = 0;

    // Interprets the IFD at `offset` in the byte order of `mark`: the bytes
    // the IFD takes when the interpreter reports success, else 0. Without an
    // interpreter the entries are only read.
    int read_at(InputStorage* stream, uint16_t mark, uint32_t offset, int8_t level);

    RstReadTIFFImageFileDirectory ifd;
};

class RstReadTIFFHeaderBase : public RstReadTIFFTagsBase {
public:
    // Deletes the children, then the chain of next pages one after the
    // other, never recursively.
    ~RstReadTIFFHeaderBase() override;

    // A new header object of the same kind, or null.
    virtual RstReadTIFFHeaderBase* create_child() = 0;
    // The record this object fills.
    virtual RstTIFF6Header* record() = 0;

    // The IFD at `offset` and, with `children`, its SubIFDs (each read with
    // its own SubIFDs). Bytes the IFD takes, 0 when it failed.
    int read(InputStorage* stream, uint16_t mark, uint32_t offset, bool children, int8_t level);
    // Page n (0 counts as 1) with, when asked, its SubIFDs; the outcome is in
    // the record's status (-12 not TIFF, -206 no such page, -13 a chain that
    // comes back on itself).
    int read_page(InputStorage* storage, uint32_t page, bool children, int8_t level);
    // Page 1 with its SubIFDs and every page chained behind it.
    int read_chain(InputStorage* storage, int8_t level);

    // One per SubIFD; null where making the child failed.
    std::vector<std::unique_ptr<RstReadTIFFHeaderBase>> children;
    // The header of the next page in the chain, owned.
    RstReadTIFFHeaderBase* next = nullptr;

protected:
    int read(InputStorage* stream, uint16_t mark, uint32_t offset, bool children, int8_t level,
             RstTIFFReadWalk& walk, int depth);
    int read_page(InputStorage* storage, uint32_t page, bool children, int8_t level,
                  RstTIFFReadWalk& walk);
};

class RstReadTIFFFXHeader : public RstTIFFFXHeader, public RstReadTIFFHeaderBase {
public:
    RstReadTIFFFXHeader() : RstTIFFFXHeader(BYTE_ORDER_II) {}
    ~RstReadTIFFFXHeader() override = default;

    // StripRowCounts when the page gives them, else the TIFF 6.0 rule; rows
    // beyond ImageLength are left out either way.
    bool strip_rows(std::vector<uint32_t>& rows) override;
    RstTIFFIFDReader* reader() override;
    RstReadTIFFHeaderBase* create_child() override;
    RstTIFF6Header* record() override { return this; }

    // The next page's header, or null.
    RstReadTIFFFXHeader* next_page() const { return dynamic_cast<RstReadTIFFFXHeader*>(next); }
    RstReadTIFFFXHeader* child(size_t i) const {
        return i < children.size() ? dynamic_cast<RstReadTIFFFXHeader*>(children[i].get())
                                   : nullptr;
    }

private:
    std::unique_ptr<RstTIFFFXIFDReader> reader_;
};

class RstReadTIFFHeader : public RstReadTIFFFXHeader {
public:
    // The whole file: page 1 and the pages chained behind it.
    RstReadTIFFHeader(InputStorage* storage, int8_t level);
    // Page n (0 counts as 1), with its SubIFDs when `children` is set.
    RstReadTIFFHeader(InputStorage* storage, uint32_t page, bool children, int8_t level);
};

// The IFD that GlobalParametersIFD points to, read at the stream's position
// with level 2 when the object is made. A counted pointer to the parameters
// deletes the whole object.
class RstReadTIFFGlobalParameters : public RstReadTIFFTagsBase, public RstTIFFGlobalParameters {
public:
    RstReadTIFFGlobalParameters(InputStorage* stream, uint16_t byte_order);
    ~RstReadTIFFGlobalParameters() override = default;

    RstTIFFIFDReader* reader() override;

    int32_t status = 1;

private:
    std::unique_ptr<RstTIFFGlobalParameteresReader> reader_;
};
