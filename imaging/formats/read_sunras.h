// Sun raster files: a 32-byte big-endian header, an optional colour map in
// three planes, and pixel lines, plain (padded to an even length) or
// byte-run-length coded. The reader nodes deliver the lines as they lie;
// RstReadSunras::create puts the decoder and the channel reversal behind
// them, so that the pipeline's last node gives raw lines in RGB order with
// any pad channel last.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/bases.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"

class InputStorage;
class NestedInputStorage;

class RstSunrasHeader : public RstPrivateHeader {
public:
    static constexpr uint32_t MAGIC = 0x59A66A95;
    static constexpr int HEADER_BYTES = 32;
    // Status codes of the header checks beyond the shared table.
    static constexpr int BAD_WIDTH = -201;
    static constexpr int BAD_HEIGHT = -202;
    static constexpr int BAD_DEPTH = -303;
    static constexpr int BAD_TYPE = -14;

    int32_t type = 0xFFFF; // 0 old, 1 standard, 2 byte-encoded, 3 RGB order
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t length = 0; // bytes of pixel data (computed for type 0; plain lines may reach past it)
    int32_t map_length = 0; // bytes of the colour map

    RstSunrasHeader() = default;
    // Reads the 32-byte header from the storage's position and checks it.
    explicit RstSunrasHeader(InputStorage* storage);

    // 1 valid; -12 not a Sun raster file, -11 a header cut short, -201 bad
    // width, -202 bad height, -303 unsupported depth, -13 inconsistent map or
    // length, -14 unknown type.
    int status() const { return status_; }
    // Bytes of one line as stored: (width x depth + 7) / 8, without pad.
    int line_bytes() const;
    // The padded line of the plain types (every type but 2).
    bool padded() const { return type != 2 && (line_bytes() & 1) != 0; }

protected:
    int32_t status_ = 1;
};

class RstReadSunras : public RstRead {
public:
    // A new header record (owned by the caller), leaving the storage just
    // behind the 32-byte header, or null: silently for a file that is not a
    // Sun raster, after a report "RstReadSunras::private_header()" otherwise.
    static RstSunrasHeader* private_header(InputStorage* storage);
    // The reading pipeline over the storage, which stands just behind the
    // header (as private_header leaves it) and must outlive the pipeline.
    // Without a header one is read first. Its last node, or null after a
    // report "RstReadSunras::create()".
    static RstRoot* create(InputStorage* storage, const RstSunrasHeader* header);

    ~RstReadSunras() override;
    using RstRoot::end;

    // The lines as the node delivers them: width and height, depth 1 one bit
    // of gray reverse, depth 8 one byte (RGB through the map when there is
    // one, else gray), depth 24 and 32 three and four bytes of RGB; encoding
    // form 9 for type 2, else raw lines.
    void header(RstHeader& header) const override;
    // Reads the colour map and puts a window over the pixel data.
    bool initiate() override;
    uint32_t skip(uint32_t n) override;
    void reset() override;

    const RstSunrasHeader& sun_header() const { return sun_; }

protected:
    RstReadSunras(InputStorage* storage, const RstSunrasHeader& header);
    // True when the window over the pixel data has no byte left.
    bool data_used_up() const;
    // The bytes of one step through the data (a line and its pad, or a chunk).
    int step_bytes() const;

    InputStorage* storage_;
    std::unique_ptr<NestedInputStorage> data_;
    RstSunrasHeader sun_;
    RstCountedPtr<RstColormap> colormap_;
};

// Lines of the plain types 0, 1 and 3, as stored (channel order included),
// except that a type-3 pixel's leading pad byte is moved to its end.
class RstReadSunrasRaw : public RstReadSunras {
public:
    static RstRoot* create(InputStorage* storage, const RstSunrasHeader* header);

    // A whole line, or 0: at the image's end, or after reporting -11 when the
    // data ends inside the image.
    int read(uint8_t* line) override;
    // At most the lines left of the image.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

private:
    RstReadSunrasRaw(InputStorage* storage, const RstSunrasHeader& header);

    int line_bytes_;
    uint32_t lines_read_ = 0;
};

// The coded bytes of type 2 in chunks of 1024, for RstByteDecode.
class RstReadSunrasEncode : public RstReadSunras {
public:
    static constexpr int CHUNK_BYTES = 1024;
    static RstRoot* create(InputStorage* storage, const RstSunrasHeader* header);

    // Up to 1024 bytes; fewer only at the data's end; 0 after reporting -11
    // when the storage ends before the data does.
    int read(uint8_t* line) override;
    int line_bytes() const override { return CHUNK_BYTES; }

private:
    RstReadSunrasEncode(InputStorage* storage, const RstSunrasHeader& header);
};
