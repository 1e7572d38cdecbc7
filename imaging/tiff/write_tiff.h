// TIFF page writers: writer nodes that write one raster as one page of a TIFF
// file (the file header for the first page, the page IFD, the strips), over a
// multi-page manager shared by the pages of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/core/stream_decorator.h"
#include "imaging/tiff/tiff_header.h"
#include "imaging/tiff/write_tiff_multi_page_manager.h"
#include "imaging/tiff/write_tiff_option.h"
#include <memory>

// Walks the strip specifications of a page; the strip writer built on it says
// how a part (strip) starts and finishes.
class RstWriteTilesBase {
public:
    RstWriteTilesBase(OutputStorage* output, const RstCountedPtr<RstTileSpecArray>& specs)
        : output_(output), specs_(specs) {}
    virtual ~RstWriteTilesBase() = default;

    virtual bool next_part() = 0;
    virtual void finish_part() = 0;

    // The next strip description, or null when all are used.
    const RstTileSpec* next();
    bool has_more() const { return specs_ && position_ < specs_->size(); }

protected:
    OutputStorage* output_;
    RstCountedPtr<RstTileSpecArray> specs_;
    size_t position_ = 0;
};

// What every TIFF page writer keeps: the page header, the manager and its
// storage, and the coding option of the strips.
class RstWriteTIFFBase {
public:
    RstWriteTIFFBase(RstWriteTIFFMultiPageManager* manager, const RstWriteTIFFOption& option,
                     const RstHeader& input);
    virtual ~RstWriteTIFFBase();

    RstCountedPtr<RstCodingOption> coding_option() const { return coding_option_; }
    const RstWriteTIFFHeader& page_header() const { return page_; }

protected:
    RstWriteTIFFHeader page_;
    RstWriteTIFFMultiPageManager* manager_;
    OutputStorage* storage_;
    bool first_strip_ = true;
    // Set once every strip is written and patched.
    bool completed_ = false;
    RstCountedPtr<RstCodingOption> coding_option_;
};

class RstTIFFStripPiece;

// What the strip writers write through: strips go to the file in pieces of a
// megabyte rather than a line at a time. Everything but a write empties it
// first, so positions stay exact.
class RstTIFFStripOutput : public StreamDecorator<OutputStorage>, public Bufferable {
public:
    explicit RstTIFFStripOutput(OutputStorage* link);
    ~RstTIFFStripOutput() override;

    // A writer's smaller buffer is not put in front of this one.
    int buffer_size() const override { return int(kSize); }
    int set_buffer_size(int) override { return int(kSize); }
    bool flush() override;
    int put(int c) override;
    int write(const void* buf, int n) override;
    int skip(int n) override;
    int tell() override;
    int size() override;
    bool to_begin() override;
    bool to_end() override;
    int move(int n) override;
    int seek_from_begin(int n) override;
    int seek_from_end(int n) override;
    InputStorage* create_input_storage() override;

    // Bytes gathered before they go to the file in one write.
    static constexpr size_t kSize = 1 << 20;

private:
    std::vector<uint8_t> buffer_;
};

// The strip cycle shared by the page writers: each strip starts (offset
// patch), is written by a part writer made for it, and ends (byte count patch).
class RstWriteTIFFBridge : public RstWrite, public RstWriteTIFFBase, public RstWriteTilesBase {
public:
    ~RstWriteTIFFBridge() override;

    using RstRoot::end;
    void end(RstRoot* other) override;
    bool initiate() override;
    int write() override;

    bool next_part() override;
    void finish_part() override;

protected:
    // `fields`: the lines the page's fields describe when they are not the
    // input's (RGB coded as YCbCr); null for the input's.
    RstWriteTIFFBridge(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                       const RstWriteTIFFOption& option, const RstHeader* fields = nullptr);
    // The writer of one strip over its piece of the input; null on failure.
    virtual RstWrite* make_part_writer(RstRoot* piece) = 0;
    // The two halves of next_part: the strip before is finished and its
    // byte count patched; the next strip's offset is patched and its part
    // writer made. False after a failure (the page then fails).
    bool close_part();
    bool open_part();
    bool coded_input() const { return coded_; }
    bool fail(int code);
    OutputStorage* strip_output();

    std::unique_ptr<RstTIFFStripOutput> strip_output_;
    RstWrite* part_ = nullptr;
    bool part_failed_ = false;
    bool failed_ = false;
    bool coded_;
    // The header of the lines the page's fields describe.
    RstHeader page_raster_;
    // Coded bytes read from the input beyond the end of the last piece.
    std::vector<uint8_t> carry_;
    size_t carry_at_ = 0;
    friend class RstTIFFStripPiece;
};

// Uncompressed raw lines, the push-scan program's pages.
class RstWriteTIFFRaw : public RstWriteTIFFBridge {
public:
    static RstWriteTIFFRaw* create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                   const RstWriteTIFFOption* option);
    void header(RstHeader& h) const override;

protected:
    using RstWriteTIFFBridge::RstWriteTIFFBridge;
    RstWrite* make_part_writer(RstRoot* piece) override;
};

// Input that already delivers coded strips.
class RstWriteTIFFCode : public RstWriteTIFFBridge {
public:
    static RstWriteTIFFCode* create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                    const RstWriteTIFFOption* option);

protected:
    using RstWriteTIFFBridge::RstWriteTIFFBridge;
    RstWrite* make_part_writer(RstRoot* piece) override;
};

class RstWriteTIFF {
public:
    // The writer of one page through the manager: raw lines, coded input,
    // lines to encode, or an MRC page; null after a report.
    static RstWrite* create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFOption* option);
    // True (code 1) when the record can be written; else the code and the
    // reason.
    static bool valid_option(RstWriteTIFFHeader& header, int& code, std::string& text);
    // True when a page writer produces the Compression (its row in the
    // coding table is writable). Otherwise reports what valid_option gives
    // for it (-50 "RstWriteTIFF::valid_option() - not supported
    // compression.") and returns false: every page writer refuses a coding
    // it cannot produce, LZW among them, this one way and before anything is
    // written.
    static bool writes(uint32_t compression);
    // The page option a writer copies: the caller's fields (or 200 dpi, no
    // compression, one strip) completed from the input's header and checked.
    // False after a report.
    static bool page_option(const RstWriteTIFFOption* option, const RstHeader& input, bool fresh,
                            RstWriteTIFFOption& result);
};

RstWrite* rst_write_tiff_create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                const RstWriteTIFFOption* option);
