// Merge of one-sample 8-bit planes into one raster with a sample per plane:
// sample j of pixel x is pixel x of plane j.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/compose.h"

class RstMerge8bitPlanes : public RstCompose {
public:
    // Planes of equal size, plane 0 first; the merged raster carries `type`.
    // One plane is returned itself.
    static RstRoot* create(const std::vector<RstRoot*>* planes, const RstColorType* type);

    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return out_line_bytes_; }

private:
    RstMerge8bitPlanes(const std::vector<RstRoot*>& planes, const RstColorType* type);

    int plane_width_ = 0;
    int plane_count_ = 0;
    int out_line_bytes_ = 0;
    const RstColorType* color_type_;
    std::unique_ptr<uint8_t[]> planes_line_;
};
