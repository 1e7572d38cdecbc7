// Rasters of one colour: the page a strip merge starts from, the mask of a
// full-rectangle object, the one-pixel colour a PDF colour operator is
// converted through.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/header.h"
#include "imaging/core/node.h"

// Raw lines (encoding form 0) of the header in which every pixel has the
// colour's sample bytes. 1-bit lines are all ones for a non-zero colour byte
// and all zeros otherwise; 8-bit samples repeat the colour bytes pixel after
// pixel; other depths pack each sample byte's low bits (16 bits: the byte
// repeated, its full-range value).
class RstGenerateConstantColorRasterRaw : public RstRead {
public:
    // `colour` holds a byte per sample and is read when the node is initiated,
    // which this create does at once. -2
    // "RstGenerateConstantColorRasterRaw::create()" for a null colour, a
    // sample format other than 0, an encoding form other than 0, no colour
    // type, or a colormap whose entries the first colour byte is not below.
    static RstGenerateConstantColorRasterRaw* create(const RstHeader& header,
                                                     const uint8_t* colour);

    void header(RstHeader& header) const override { header = header_; }
    // -1 "RstGenerateConstantColorRasterRaw::initiate()" without memory.
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { row_ = 0; }
    int line_bytes() const override { return int(line_bytes_); }

private:
    RstGenerateConstantColorRasterRaw(const RstHeader& header, const uint8_t* colour);

    RstHeader header_;
    const uint8_t* colour_;
    std::unique_ptr<uint8_t[]> colour_bytes_;
    std::unique_ptr<uint8_t[]> line_;
    int64_t line_bytes_ = 0;
    uint32_t row_ = 0;
};

// The same raster as bilevel run-length lines (form 15).
struct RstGenerateConstantColorRasterRLE {
    // The header must have sample format 0, 1 bit, 1 sample, encoding form
    // 15 and no colormap, else -2 "RstGenerateConstantColorRasterRLE::create()".
    static RstRoot* create(const RstHeader& header, uint8_t value);
};

// By the header's encoding form: 0 the raw generator, 15 the run-length one
// (1 bit and 1 sample, else -2
// "RstGenerateConstantColorRaster::RstGenerateConstantColorRaster()"), any
// other form null without a report.
RstRoot* RstGenerateConstantColorRaster(const RstHeader& header, const uint8_t* colour);
