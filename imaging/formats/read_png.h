// PNG files for the format probe: libpng reads the signature and every chunk
// before the image data, is asked for the transformations under which the
// image would be read (8-bit samples, low depths expanded, alpha composited,
// gamma corrected), and the transformed image becomes the raster header,
// with the resolution of the pHYs chunk. The image data is not decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/bases.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"

class InputStorage;
class NestedInputStorage;
struct png_struct_def;
struct png_info_def;

// Values shared by the PNG records; holds no data.
class RstPNGTypes {
public:
    // libpng warned about the file but read it: the header stands, and the
    // factory reports the warning's text.
    static constexpr int STATUS_WARNING = 2;
};

class RstReadPNGHeader : public RstPrivateHeader, public RstPNGTypes {
public:
    // libpng's structures over a window from the storage's position to its
    // end, read up to the image data and updated for the transformations.
    class RstReadPNGInfo {
    public:
        explicit RstReadPNGInfo(InputStorage* storage);
        ~RstReadPNGInfo();
        RstReadPNGInfo(const RstReadPNGInfo&) = delete;
        RstReadPNGInfo& operator=(const RstReadPNGInfo&) = delete;

        // 1 valid; STATUS_WARNING read with a warning (warning() tells it);
        // -12 not a PNG, or a chunk before the image data broken or cut;
        // -14 libpng refused the transformations; -1 no memory.
        int status() const { return status_; }
        const std::string& warning() const { return warning_; }
        // Bytes libpng consumed.
        int result() const { return result_; }
        RstHeader rst_header() const;
        // Dots per inch from pHYs in pixels per metre; 0 for another unit
        // or without pHYs.
        int x_resolution() const;
        int y_resolution() const;

        // For libpng's callbacks, which must neither throw nor allocate.
        bool read_bytes(uint8_t* data, size_t n);
        void note_error(const char* text, bool short_read);
        void note_warning(const char* text);
        // The largest block libpng may allocate for this file.
        size_t allocation_cap() const { return allocation_cap_; }

    private:
        void read();
        int resolution(bool x) const;

        png_struct_def* png_ = nullptr;
        png_info_def* info_ = nullptr;
        int status_ = 1;
        int result_ = 0;
        bool short_read_ = false;
        bool warned_ = false;
        size_t allocation_cap_ = 0;
        // The first warning, kept in place: a callback may not allocate.
        char first_warning_[160] = {};
        std::string warning_;
        std::unique_ptr<NestedInputStorage> view_;
    };

    // Reads the header from the storage's position.
    explicit RstReadPNGHeader(InputStorage* storage);

    int status() const { return info_ ? info_->status() : -1; }
    // libpng's warning when status() is STATUS_WARNING.
    std::string warning() const { return info_ ? info_->warning() : std::string(); }
    // The transformed image: width, height, bits, samples; gray for gray
    // images, RGB for the others; a palette image carries its PLTE as an
    // 8-bit RGB colormap. Encoding form 13.
    RstHeader rst_header() const;
    int x_resolution() const { return info_ ? info_->x_resolution() : 0; }
    int y_resolution() const { return info_ ? info_->y_resolution() : 0; }
    const RstReadPNGInfo* info() const { return info_.get(); }

private:
    RstCountedPtr<RstReadPNGInfo> info_;
};

class RstReadPNG {
public:
    // A new record (owned by the caller) or null: silently for a file that
    // is not a PNG, after a report "RstReadPNG" otherwise. A record read
    // with a libpng warning is given after the warning is reported.
    static RstReadPNGHeader* private_header(InputStorage* storage);
};
