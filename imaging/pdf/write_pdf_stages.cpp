#include "imaging/pdf/write_pdf_stages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/chain_top.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/rotate90.h"
#include "imaging/geometry/scale.h"
#include "imaging/jpeg/jpeg_primitives.h"
#include "imaging/jpeg/simd/jpeg_simd.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

namespace {

// 8-bit RGB lines as YCbCr. Lines are read and converted eight at a time,
// by the JPEG encoder's 4:4:4 MCU kernel where eight whole columns remain
// (its samples carry the level shift, taken back here), the rest line by
// line.
class RgbLinesAsYCbCr : public RstProcess {
public:
    static constexpr int kLines = 8;
    // Bytes the kernel may read past the last pixel of the batch.
    static constexpr size_t kSlack = 32;

    RgbLinesAsYCbCr(RstRoot* input, std::unique_ptr<uint8_t[]> buffer, const RstHeader& h)
        : RstProcess(input), buffer_(std::move(buffer)), width_(h.width), height_(h.height),
          line_bytes_(3 * size_t(h.width)) {}
    using RstRoot::end;

    static size_t buffer_bytes(int32_t width) {
        return kLines * 3 * size_t(width) + 3 * size_t(width) + kSlack;
    }

    void header(RstHeader& h) const override {
        input()->header(h);
        h.color_type = rst_color_type_ycbcr();
    }
    int read(uint8_t* line) override {
        if (next_ >= height_) {
            return 0;
        }
        if (next_ >= batch_first_ + batch_lines_ || batch_first_ < 0) {
            if (!fill_batch()) {
                return 0;
            }
        }
        std::memcpy(line, buffer_.get() + size_t(next_ - batch_first_) * line_bytes_, line_bytes_);
        ++next_;
        return int(line_bytes_);
    }
    uint32_t skip(uint32_t n) override {
        uint8_t* scratch = buffer_.get() + kLines * line_bytes_;
        uint32_t done = 0;
        for (; done < n && read(scratch) == int(line_bytes_); ++done) {
        }
        return done;
    }
    void reset() override {
        input_reader()->reset();
        next_ = 0;
        batch_first_ = -1;
        batch_lines_ = 0;
    }
    int line_bytes() const override { return int(line_bytes_); }

private:
    bool fill_batch() {
        const int lines = int(std::min<int32_t>(kLines, height_ - next_));
        uint8_t* rgb = buffer_.get();
        for (int k = 0; k < lines; ++k) {
            if (input_reader()->read(rgb + size_t(k) * line_bytes_) != int(line_bytes_)) {
                batch_first_ = -1;
                return false;
            }
        }
        batch_first_ = next_;
        batch_lines_ = lines;
        int32_t done = 0;
        if (lines == kLines) {
            const RstJPEGMcuKernel kernel = rst_jpeg_kernels().rgb12_to_ycbcr[0];
            int16_t blocks[3 * 64];
            for (; done + 8 <= width_; done += 8) {
                uint8_t* at = rgb + 3 * size_t(done);
                kernel(at, ptrdiff_t(line_bytes_), blocks);
                for (int r = 0; r < 8; ++r) {
                    uint8_t* px = at + size_t(r) * line_bytes_;
                    for (int i = 0; i < 8; ++i) {
                        px[3 * i] = uint8_t(blocks[r * 8 + i] + 128);
                        px[3 * i + 1] = uint8_t(blocks[64 + r * 8 + i] + 128);
                        px[3 * i + 2] = uint8_t(blocks[128 + r * 8 + i] + 128);
                    }
                }
            }
        }
        if (done < width_) {
            const int n = int(width_ - done);
            uint8_t y[8 * 3];
            for (int k = 0; k < lines; ++k) {
                uint8_t* px = rgb + size_t(k) * line_bytes_ + 3 * size_t(done);
                for (int i0 = 0; i0 < n; i0 += 8) {
                    const int m = std::min(8, n - i0);
                    rst_jpeg_rgb12_to_planes(px + 3 * i0, m, y, y + 8, y + 16);
                    for (int i = 0; i < m; ++i) {
                        px[3 * (i0 + i)] = y[i];
                        px[3 * (i0 + i) + 1] = y[8 + i];
                        px[3 * (i0 + i) + 2] = y[16 + i];
                    }
                }
            }
        }
        return true;
    }

    std::unique_ptr<uint8_t[]> buffer_;
    int32_t width_;
    int32_t height_;
    size_t line_bytes_;
    int32_t next_ = 0;
    int32_t batch_first_ = -1;
    int batch_lines_ = 0;
};

} // namespace

RstRoot* rst_write_pdf_thumbnail_ycbcr(RstRoot* image) {
    RstHeader h(*image);
    if (h.color_type != rst_color_type_rgb() || h.bits != 8 || h.samples != 3 ||
        h.encoding_form != RST_FORM_RAW || h.sample_format != RST_SAMPLE_UINT) {
        return RstTransformColorTo::create(image, rst_color_type_ycbcr());
    }
    RstInputGuard guard(image);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow)
                                          uint8_t[RgbLinesAsYCbCr::buffer_bytes(h.width)]);
    if (!buffer) {
        rst_report(RST_E_NOMEM, "RstWritePDF::make_thumbnail");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RgbLinesAsYCbCr(image, std::move(buffer), h), guard);
}

RstPDFThumbnailPlan rst_pdf_thumbnail_plan(uint32_t width, uint32_t height) {
    RstPDFThumbnailPlan plan;
    if (width == 0 || height == 0) {
        return plan;
    }
    if (width > height) {
        plan.width = 105;
        plan.height = std::max<uint32_t>(1, height * 105 / width);
    } else {
        plan.height = 105;
        plan.width = std::max<uint32_t>(1, width * 105 / height);
    }
    uint32_t factor = height / 105;
    factor = std::min({factor, width / plan.width, height / plan.height});
    plan.factor = std::max<uint32_t>(1, factor);
    return plan;
}

RstRoot* rst_write_pdf_ccitt_encoder(RstRoot* input, int encode_type) {
    switch (encode_type) {
    case RST_ENCODE_MH:
        return RstEncodeMH::create(input);
    case RST_ENCODE_MR:
        return RstEncodeMR::create(input);
    case RST_ENCODE_MMR:
        return RstEncodeMMR::create(input);
    default:
        rst_report(RST_E_HEADER, "RstWritePDF::create()");
        return nullptr;
    }
}

RstRoot* rst_write_pdf_divide(RstRoot* input, int mode, int lines) {
    // A failure below must leave the input to the caller's chain.
    RstInputGuard guard(input);
    RstRoot* split = RstDivide::create(input, mode, lines);
    if (!split) {
        return nullptr;
    }
    auto* divide = static_cast<RstDivide*>(split);
    RstRoot* reader = divide->create_reader();
    // The reader keeps the splitter; the creator's reference goes either way.
    divide->end();
    if (!reader) {
        return nullptr;
    }
    guard.disarm();
    return reader;
}

RstRoot* rst_write_pdf_divide_reader(RstRoot* divide) {
    auto* reader = dynamic_cast<RstDivideReader*>(divide);
    return reader ? reader->divide()->create_reader() : nullptr;
}

RstRoot* rst_write_pdf_thumbnail_geometry(RstRoot* image, const RstPDFThumbnailPlan& plan,
                                          uint32_t rotation) {
    RstInputGuard guard(image);
    RstChainTop chain(image);
    RstHeader h(*image);
    if (h.bits == 1 && !chain.push(RstConvertBits1To8::create(chain.get(), 0, 255))) {
        return nullptr;
    }
    if (plan.factor > 1 &&
        !chain.push(RstScaleIAR::create(chain.get(), plan.factor, plan.factor))) {
        return nullptr;
    }
    if (!chain.push(RstScaleLI::create(chain.get(), int32_t(plan.width), plan.height)) ||
        !chain.push(RstRotate90::create(chain.get(), int32_t(rotation % 360), true))) {
        return nullptr;
    }
    guard.disarm();
    return chain.release();
}
