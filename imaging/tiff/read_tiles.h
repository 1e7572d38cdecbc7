// The strip readers of a TIFF page: they walk the page's strip
// strip records, make one link (a reader node) per strip when its row is
// reached (raw lines, or the decoder the page's Compression names in the
// coding table), and deliver its lines, exactly as many as the page has.
//
// The strips come from outside: a link that reports a failure ends the
// page there (read gives 0); a strip that the file cuts short gives its
// whole lines and then a failure, never lines made up of what is missing;
// strips that end before the page's last row are a failure too.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/bit_reverse.h"
#include "imaging/core/node.h"
#include "imaging/tiff/tiff_header.h"

struct RstTIFFCoding;

class RstReadTiles : public RstRead {
public:
    ~RstReadTiles() override;

    void header(RstHeader& h) const override { h = header_; }
    // One line of the current link.
    int read(uint8_t* line) override;
    void reset() override;

    // A new link (owned by the caller) for the next strip record, or null.
    virtual RstRoot* next_link() = 0;
    // The link of the row being read, fetching one when none is held.
    virtual RstRead* current_link() = 0;

protected:
    RstReadTiles(InputStorage* storage, const RstHeader& header,
                 const RstCountedPtr<RstTileSpecArray>& specs);

    // The next strip record with rows to give (null when all are used),
    // and whether its data is cut short by the end of the storage.
    const RstTileSpec* take_spec();
    // The strip record `first` with every one that follows it in the file
    // (each right behind the one before, of its width, and - with `line`
    // not 0 - exactly its rows of lines of `line` bytes) joined into it; the
    // joined ones are taken.
    RstTileSpec join_following(const RstTileSpec& first, int64_t line);
    // The page header with the strip's width and rows.
    RstHeader strip_header(const RstTileSpec& spec) const;
    // Positions the storage at the strip; -11 with `where` when it cannot.
    bool seek_strip(const RstTileSpec& spec, const char* where);

    uint32_t next_spec_ = 0;
    RstCountedPtr<RstTileSpecArray> specs_;
    RstNodePtr link_;
    InputStorage* storage_;
    const RstTileSpec* spec_ = nullptr;
    RstHeader header_;
    // The strip being read has fewer bytes in the storage than it names.
    bool cut_ = false;
    // take_spec found no strip record left.
    bool exhausted_ = false;
    // The rows the link being made stands for.
    uint32_t link_rows_ = 0;
};

class RstReadTilesAndAlignX : public RstReadTiles {
public:
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    RstRead* current_link() override;

protected:
    RstReadTilesAndAlignX(InputStorage* storage, const RstHeader& header,
                          const RstCountedPtr<RstTileSpecArray>& specs, bool bit_reverse)
        : RstReadTiles(storage, header, specs), bit_reverse_(bit_reverse) {}

    // Links side by side up to the page's width, joined into one; null at
    // the end of the page or after a failure.
    RstRoot* next_aligned_link();

    uint32_t lines_left_ = 0;
    bool bit_reverse_;

private:
    // One line read (or skipped, without a buffer) with the row bookkeeping
    // and the watch over what the link reports.
    bool step(uint8_t* line, int& bytes);

    std::unique_ptr<BitReverseInput> reverser_;
    uint32_t lines_done_ = 0;
};

class RstReadRawTiles : public RstReadTilesAndAlignX {
public:
    // -2 for no storage, no strip records or a coded header.
    static RstRoot* create(InputStorage* storage, const RstHeader& header,
                           const RstCountedPtr<RstTileSpecArray>& specs, bool bit_reverse);
    RstRoot* next_link() override;

private:
    using RstReadTilesAndAlignX::RstReadTilesAndAlignX;
};

class RstReadAndDecodeCodeTiles : public RstReadTilesAndAlignX {
public:
    // The page header with the encoding form of what the links deliver:
    // run-length lines for the CCITT forms, raw lines for the others.
    void header(RstHeader& h) const override;
    int line_bytes() const override;
    RstRoot* next_link() override;

protected:
    RstReadAndDecodeCodeTiles(InputStorage* storage, const RstHeader& header,
                              const RstCountedPtr<RstTileSpecArray>& specs,
                              const RstCountedPtr<RstCodingOption>& option,
                              const RstTIFFCoding* coding, bool bit_reverse)
        : RstReadTilesAndAlignX(storage, header, specs, bit_reverse), option_(option),
          coding_(coding) {}

    mutable int line_bytes_ = 0;
    RstCountedPtr<RstCodingOption> option_;
    const RstTIFFCoding* coding_;
    // The chroma sampling code of uncompressed subsampled strips, 0 for none.
    uint32_t sampling_ = 0;
};
