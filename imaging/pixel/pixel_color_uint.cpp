/*
 * Holds one colour and converts it by feeding a one-pixel raster through a chain of reader,
 * optional 1-to-8-bit widening and colour transform. The chain is kept for repeated requests with
 * the same target and rebuilt for another one. Its reader uses the bytes of values_ directly, so
 * those may change only after the chain is gone.
 */
#include "imaging/pixel/pixel_color_uint.h"

#include <algorithm>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

int RstPixelColorUInt::check(const RstColorType* type, int32_t bits,
                             const std::vector<uint8_t>& values) {
    if (!type || type == rst_color_type_none() || values.size() < size_t(type->channels())) {
        return RST_E_INVALID;
    }
    if ((bits != 1 && bits != 8) || (bits == 1 && type->channels() != 1)) {
        return RST_E_OPTION;
    }
    return 0;
}

RstPixelColorUInt::RstPixelColorUInt(const RstColorType* type, int32_t bits,
                                     const std::vector<uint8_t>& values)
    : target_(type), values_(values) {
    if (int code = check(type, bits, values)) {
        rst_report(code, "RstPixelColorUInt::RstPixelColorUInt()");
        return;
    }
    // Left empty when the check fails; transform_to() recognises a refused colour by its zero
    // samples.
    header_ = RstHeader(1, 1, bits, type->channels(), type);
}

const std::vector<uint8_t>& RstPixelColorUInt::transform_to(const RstColorType* target) {
    if (!target || target == rst_color_type_none()) {
        rst_report(RST_E_INVALID, "RstPixelColorUInt::transform_to()");
        return output_;
    }
    if (header_.samples <= 0) {
        // The constructor refused the colour.
        return output_;
    }
    // The raster has a single row, so the kept chain must be rewound before it can be read again.
    if (chain_ && target == target_) {
        static_cast<RstRead*>(chain_.get())->reset();
    } else {
        chain_.reset();
        int stride = (header_.samples * header_.bits + 7) / 8;
        RstRoot* node =
            RstReadRawFromByteArray::create(values_.data(), header_, stride, false, false);
        if (node && header_.bits == 1) {
            // Bit 0 becomes 0 and bit 1 becomes 255, giving the transform whole bytes.
            RstRoot* wide = RstConvertBits1To8::create(node, 0, 255);
            if (!wide) {
                node->end();
            }
            node = wide;
        }
        if (node) {
            RstRoot* converted = RstTransformColorTo::create(node, target);
            if (!converted) {
                node->end();
            }
            node = converted;
        }
        if (!node) {
            return output_;
        }
        // Stored only once every step has succeeded. After a failure chain_ is empty, so the next
        // call builds it afresh.
        chain_.reset(node);
        target_ = target;
    }
    auto* reader = static_cast<RstRead*>(chain_.get());
    std::vector<uint8_t> line(size_t(std::max(reader->line_bytes(), target->channels())) + 1);
    if (reader->read(line.data()) <= 0) {
        return output_;
    }
    // The line buffer may be longer than the pixel; only one byte per target channel is the
    // result.
    output_.assign(line.begin(), line.begin() + target->channels());
    return output_;
}

void RstPixelColorUInt::set(const RstColorType* type, int32_t bits,
                            const std::vector<uint8_t>& values) {
    if (check(type, bits, values) != 0) {
        rst_report(RST_E_INVALID, "RstPixelColorUInt::set()");
        return;
    }
    // The chain's reader points into the old values.
    chain_.reset();
    values_ = values;
    header_.bits = bits;
    if (type != header_.color_type) {
        header_.color_type = type;
        header_.samples = type->channels();
    }
    header_.width = header_.height = 1;
}
