// Converts the palette of a colormapped raster to another colour type; the
// indices pass unchanged.
#pragma once

#include "imaging/color/lab_encoding.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"

class RstTransformColormapTo : public RstProcess {
public:
    // -2 for no input or an input without colormap.
    static RstTransformColormapTo* create(RstRoot* input, const RstColorType* target,
                                          const RstLabEncoding* lab);

    RstTransformColormapTo(RstRoot* input, const RstColorType* target, const RstLabEncoding* lab)
        : RstProcess(input), color_type_(target), lab_encoding_(lab) {}

    using RstRoot::end;
    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override { return input_reader()->read(line); }
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return input_reader()->line_bytes(); }

private:
    RstCountedPtr<RstColormap> converted_colormap_;
    const RstColorType* color_type_;
    const RstLabEncoding* lab_encoding_;
};
