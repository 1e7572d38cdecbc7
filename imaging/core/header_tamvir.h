// The raster header of a line codec: an RstHeader kept in step with the
// image description that codecs read and write.
#pragma once

#include <cstdint>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/core/tamvir.h"

class RstRoot;

class RstHeaderTamvir : public RstHeader {
public:
    // An empty header and its description.
    RstHeaderTamvir();
    // A header from a codec's description. A colour code without channels
    // (no known colour type and no palette) cannot give the samples per
    // pixel: -3 and an empty header.
    explicit RstHeaderTamvir(const RstTamvirDescription& description);
    // The description of a header. The palette table takes colormaps of 8-bit,
    // 3-component entries, at most 256 of them; any other colormap is refused
    // with -3 and the description carries none.
    explicit RstHeaderTamvir(const RstHeader& header);
    explicit RstHeaderTamvir(const RstRoot& node);
    // Copies point their description at their own palette table.
    RstHeaderTamvir(const RstHeaderTamvir& other);
    RstHeaderTamvir& operator=(const RstHeaderTamvir& other);
    ~RstHeaderTamvir() override = default;

    void description(RstTamvirDescription& out) const { out = description_; }
    const RstTamvirDescription& description() const { return description_; }
    // Sets the colour type and the colour code of the format word.
    void set_color_type(const RstColorType* type);
    int color_code() const { return int(description_.format & 0xFFFF); }
    int channels() const { return samples; }
    // False after a refused description or colormap.
    bool valid() const { return valid_; }

private:
    void from_description(const RstTamvirDescription& d);
    void rebuild();

    RstTamvirDescription description_{};
    uint8_t palette_[RST_TAMVIR_PALETTE_BYTES] = {};
    bool valid_ = true;
};

// A raster header with the line-codec header made from it.
class RstWriteTamvirHeaderBase : public RstHeader {
public:
    explicit RstWriteTamvirHeaderBase(const RstHeader& header);
    ~RstWriteTamvirHeaderBase() override = default;

    // Null only when it could not be allocated.
    RstHeaderTamvir* tamvir() const { return tamvir_.get(); }

protected:
    RstCountedPtr<RstHeaderTamvir> tamvir_;
};

// ... and the header record an encoder's begin receives.
class RstWriteTamvirHeader : public RstWriteTamvirHeaderBase {
public:
    RstWriteTamvirHeader(const RstHeader& header, int parameter);
    ~RstWriteTamvirHeader() override = default;

    // The record; its colormap points into the line-codec header, which
    // lives as long as this object. Null after a failed construction.
    RstTamvirHeaderRecord* data() const { return record_.get(); }
    int parameter() const { return parameter_; }

private:
    void init();

    RstCountedPtr<RstTamvirHeaderRecord> record_;
    int parameter_;
};
