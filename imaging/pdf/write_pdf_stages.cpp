/*
 * Supplies the stages that make a page's thumbnail, encode its bilevel data and give one input
 * several readers. For 8-bit RGB the thumbnail has a fast path: one node converts lines to YCbCr
 * in batches of eight and keeps them planar, and a second sums those planes directly to reduce the
 * height. Other formats go through the general colour transform. The geometry stage then completes
 * the reduction, scales to the planned size and rotates. Functions that build a chain guard the
 * input until the last stage exists, so a failure leaves it with the caller.
 */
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
#include "imaging/core/read_stored_lines.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/rotate90.h"
#include "imaging/geometry/scale.h"
#include "imaging/geometry/scale_iar.h"
#include "imaging/jpeg/jpeg_primitives.h"
#include "imaging/jpeg/simd/jpeg_simd.h"
#include "imaging/pixel/convert_bits_1_to_8.h"

namespace {

// 8-bit RGB lines as YCbCr. Lines are read and converted eight at a time,
// by the JPEG encoder's 4:4:4 MCU kernel where eight whole columns remain
// (its samples carry the level shift, taken back here), the rest line by
// line. The converted batch is kept as planes, each line its Y, Cb and Cr
// samples one after the other, which the row reduction sums as they lie;
// lines read from the node are interleaved again.
class RgbLinesAsYCbCr : public RstProcess {
public:
    static constexpr int kLines = 8;
    // Bytes the kernel may read past the last pixel of the batch.
    static constexpr size_t kSlack = 32;

    RgbLinesAsYCbCr(RstRoot* input, std::unique_ptr<uint8_t[]> buffer, const RstHeader& h)
        : RstProcess(input), buffer_(std::move(buffer)), width_(h.width), height_(h.height),
          line_bytes_(3 * size_t(h.width)) {}
    using RstRoot::end;

    // The RGB batch with its slack, then the planar batch.
    static size_t buffer_bytes(int32_t width) { return 2 * kLines * 3 * size_t(width) + kSlack; }

    void header(RstHeader& h) const override {
        input()->header(h);
        h.color_type = rst_color_type_ycbcr();
    }
    // Goes through next() for the planar line and interleaves it: sample i of the three planes
    // becomes bytes 3i, 3i + 1 and 3i + 2.
    int read(uint8_t* line) override {
        const uint8_t* y = next();
        if (!y) {
            return 0;
        }
        const uint8_t* cb = y + width_;
        const uint8_t* cr = cb + width_;
        for (int32_t i = 0; i < width_; ++i) {
            line[3 * i] = y[i];
            line[3 * i + 1] = cb[i];
            line[3 * i + 2] = cr[i];
        }
        return int(line_bytes_);
    }
    // The next line, converted, as its three planes where they lie in the
    // batch (valid until the next call); null at the end or when the input
    // fails.
    const uint8_t* next() {
        if (next_ >= height_) {
            return nullptr;
        }
        if (next_ >= batch_first_ + batch_lines_ || batch_first_ < 0) {
            if (!fill_batch()) {
                return nullptr;
            }
        }
        return planes() + size_t(next_++ - batch_first_) * line_bytes_;
    }
    // Skipped lines are still read and converted, because the input already stands at the end of
    // the batch, ahead of next_, and could not be skipped by n itself.
    uint32_t skip(uint32_t n) override {
        uint32_t done = 0;
        for (; done < n && next(); ++done) {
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
    // The planar batch starts behind the RGB batch and its slack. For a width of 100 a line has
    // 300 bytes, so the RGB lines take bytes 0 to 2399 and the planes start at 2432.
    uint8_t* planes() const { return buffer_.get() + kLines * line_bytes_ + kSlack; }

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
        const size_t w = size_t(width_);
        uint8_t* out = planes();
        int32_t done = 0;
        // The kernel takes blocks of eight full rows. A shorter last batch leaves done at 0, and
        // the loop at the end converts its lines whole.
        if (lines == kLines) {
            typedef int16_t Samples8 __attribute__((vector_size(16)));
            typedef uint8_t Bytes8 __attribute__((vector_size(8)));
            const RstJPEGMcuKernel kernel = rst_jpeg_kernels().rgb12_to_ycbcr[0];
            int16_t blocks[3 * 64];
            // At a width of 21 the kernel covers columns 0 to 15 in two steps, and the last five
            // columns of each line are left to the scalar conversion.
            for (; done + 8 <= width_; done += 8) {
                kernel(rgb + 3 * size_t(done), ptrdiff_t(line_bytes_), blocks);
                for (int c = 0; c < 3; ++c) {
                    for (int r = 0; r < 8; ++r) {
                        Samples8 v;
                        std::memcpy(&v, blocks + 64 * c + 8 * r, sizeof v);
                        // Adding 128 brings the signed samples from -128..127 back to 0..255, so
                        // the narrowing to bytes loses nothing.
                        const Bytes8 b = __builtin_convertvector(v + 128, Bytes8);
                        // Row r of block c goes to line r of the batch, into that line's plane c,
                        // at column done.
                        std::memcpy(out + size_t(r) * line_bytes_ + size_t(c) * w + size_t(done),
                                    &b, sizeof b);
                    }
                }
            }
        }
        if (done < width_) {
            const int n = int(width_ - done);
            for (int k = 0; k < lines; ++k) {
                uint8_t* y = out + size_t(k) * line_bytes_ + size_t(done);
                rst_jpeg_rgb12_to_planes(rgb + size_t(k) * line_bytes_ + 3 * size_t(done), n, y,
                                         y + w, y + 2 * w);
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

// The converted lines reduced in height by an integer factor as
// RstScaleHeightIAR reduces them: output line j the rounded mean of input
// lines j x factor to j x factor + factor - 1, each sample apart. The
// converter's lines are summed where they lie, eight samples a step.
class YCbCrRowsReduced : public RstProcess {
public:
    // Sums of up to 257 lines of 255 fit 16 bits.
    static constexpr uint32_t kLargestFactor = 257;

    // magic_ is 2^40 / factor rounded up, which lets read() divide by multiplying and shifting.
    // The output height is rounded down: 2000 lines reduced by 19 give 105 lines, and the last 5
    // input lines are never asked for.
    YCbCrRowsReduced(RgbLinesAsYCbCr* input, std::unique_ptr<uint16_t[]> sums, const RstHeader& h,
                     uint32_t factor)
        : RstProcess(input), converter_(input), sums_(std::move(sums)), bytes_(3 * size_t(h.width)),
          factor_(factor), half_(factor / 2), magic_(((uint64_t(1) << 40) + factor - 1) / factor),
          height_(uint32_t(h.height) / factor) {}
    using RstRoot::end;

    void header(RstHeader& h) const override {
        input()->header(h);
        h.height = int(height_);
    }
    int read(uint8_t* line) override {
        if (delivered_ >= height_) {
            return 0;
        }
        uint16_t* sums = sums_.get();
        for (uint32_t k = 0; k < factor_; ++k) {
            const uint8_t* in = converter_->next();
            // When the input ends inside a group, the partial sum is dropped and no line is
            // delivered; the next call starts its sums afresh.
            if (!in) {
                return 0;
            }
            // The first line of a group is stored instead of added, which replaces the sums of the
            // group before without a separate clearing pass.
            if (k == 0) {
                for (size_t j = 0; j < bytes_; ++j) {
                    sums[j] = in[j];
                }
            } else {
                add(sums, in);
            }
        }
        // (x + factor / 2) / factor as one product: exact for sums below
        // 256 x factor and factors below 2^16.
        // The sums are planar, the line interleaved.
        const size_t w = bytes_ / 3;
        for (size_t c = 0; c < 3; ++c) {
            const uint16_t* plane = sums + c * w;
            for (size_t i = 0; i < w; ++i) {
                // With factor 3 and samples 1, 2 and 2 the sum is 5; adding half_ = 1 gives 6, and
                // the product shifted by 40 gives 2, the rounded mean.
                line[3 * i + c] = uint8_t(((uint64_t(plane[i]) + half_) * magic_) >> 40);
            }
        }
        ++delivered_;
        return int(bytes_);
    }
    // Lines are skipped by producing them into a scratch line, so that converter and counter move
    // on together. If the scratch line cannot be allocated, the answer is 0 lines.
    uint32_t skip(uint32_t n) override {
        std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[bytes_]);
        uint32_t done = 0;
        for (; scratch && done < n && read(scratch.get()) == int(bytes_); ++done) {
        }
        return done;
    }
    void reset() override {
        converter_->reset();
        delivered_ = 0;
    }
    int line_bytes() const override { return int(bytes_); }

private:
    // The sums stay within 16 bits because 257 x 255 is 65535, so neither loop can wrap for a
    // factor the creator admits. memcpy is used for the vectors since the planes need not be
    // aligned.
    void add(uint16_t* sums, const uint8_t* in) const {
        typedef uint8_t Bytes8 __attribute__((vector_size(8)));
        typedef uint16_t Sums8 __attribute__((vector_size(16)));
        size_t j = 0;
        for (; j + 8 <= bytes_; j += 8) {
            Bytes8 b;
            Sums8 v;
            std::memcpy(&b, in + j, sizeof b);
            std::memcpy(&v, sums + j, sizeof v);
            v += __builtin_convertvector(b, Sums8);
            std::memcpy(sums + j, &v, sizeof v);
        }
        for (; j < bytes_; ++j) {
            sums[j] = uint16_t(sums[j] + in[j]);
        }
    }

    // The same node as the input, kept under its own type because next() is not part of the
    // general reader interface.
    RgbLinesAsYCbCr* converter_;
    std::unique_ptr<uint16_t[]> sums_;
    size_t bytes_;
    uint32_t factor_;
    uint32_t half_;
    uint64_t magic_;
    uint32_t height_;
    uint32_t delivered_ = 0;
};

// The fast stages address pixels as three adjacent bytes in RGB order, so a header that differs in
// any of these points must take the general transform.
bool fast_rgb(const RstHeader& h) {
    return h.color_type == rst_color_type_rgb() && h.bits == 8 && h.samples == 3 &&
           h.encoding_form == RST_FORM_RAW && h.sample_format == RST_SAMPLE_UINT;
}

} // namespace

RstRoot* rst_write_pdf_thumbnail_ycbcr(RstRoot* image) {
    RstHeader h(*image);
    if (!fast_rgb(h)) {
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

// For 1700 x 2200 pixels the thumbnail is 81 x 105 and the factor min(20, 20, 20) = 20, so the
// area reduction gives 85 x 110 before the final scaling. For 2200 x 1700 the size is 105 x 81,
// but the factor starts from the height, 1700 / 105 = 16, and stays there.
RstPDFThumbnailPlan rst_pdf_thumbnail_plan(uint32_t width, uint32_t height) {
    RstPDFThumbnailPlan plan;
    // An empty image keeps the plan's defaults, size 0 x 0 and factor 1, and never reaches the
    // divisions below.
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
    // A flat image such as 3000 x 10 gives a factor of 10 / 105 = 0, which is raised to 1, meaning
    // no area reduction.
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

// A splitter's reader is refused even if its lines are stored, since further readers of it come
// from the splitter. The stored count must equal the full height, or a second reader would miss
// lines.
bool rst_write_pdf_page_in_memory(RstRoot* input) {
    auto* reader = dynamic_cast<RstRead*>(input);
    RstStoredLines lines;
    return reader && !dynamic_cast<RstDivideReader*>(input) && reader->stored_lines(lines) &&
           lines.first && lines.count == uint32_t(RstHeader(*input).height);
}

RstRoot* rst_write_pdf_divide_reader(RstRoot* input) {
    if (auto* reader = dynamic_cast<RstDivideReader*>(input)) {
        return reader->divide()->create_reader();
    }
    return rst_write_pdf_page_in_memory(input) ? RstReadStoredLines::create(input) : nullptr;
}

RstRoot* rst_write_pdf_thumbnail_geometry(RstRoot* image, const RstPDFThumbnailPlan& plan,
                                          uint32_t rotation, bool rows_reduced) {
    RstInputGuard guard(image);
    RstChainTop chain(image);
    RstHeader h(*image);
    // Widening comes first so that the reductions can produce gray levels between black and white.
    if (h.bits == 1 && !chain.push(RstConvertBits1To8::create(chain.get(), 0, 255))) {
        return nullptr;
    }
    // The height was already divided by the factor here: a page of 1700 x 2200 arrives as 1700 x
    // 110 with factor 20 and only its width is reduced, to 85.
    if (plan.factor > 1 && rows_reduced &&
        !chain.push(RstScaleWidthIAR::create(chain.get(), plan.factor))) {
        return nullptr;
    }
    if (plan.factor > 1 && !rows_reduced &&
        !chain.push(RstScaleIAR::create(chain.get(), plan.factor, plan.factor))) {
        return nullptr;
    }
    // The rotation comes last because the plan's width and height describe the image before it is
    // turned.
    if (!chain.push(RstScaleLI::create(chain.get(), int32_t(plan.width), plan.height)) ||
        !chain.push(RstRotate90::create(chain.get(), int32_t(rotation % 360), true))) {
        return nullptr;
    }
    guard.disarm();
    return chain.release();
}

RstRoot* rst_write_pdf_thumbnail_ycbcr_rows(RstRoot* image, uint32_t factor) {
    RstHeader h(*image);
    // A factor below 2 reduces nothing, one above the limit could overflow the 16-bit sums, and an
    // image lower than the factor would give no output line.
    if (!fast_rgb(h) || factor < 2 || factor > YCbCrRowsReduced::kLargestFactor ||
        uint32_t(h.height) < factor) {
        return nullptr;
    }
    RstInputGuard guard(image);
    RstChainTop chain(image);
    if (!chain.push(rst_write_pdf_thumbnail_ycbcr(image))) {
        return nullptr;
    }
    std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[3 * size_t(h.width)]);
    if (!sums) {
        rst_report(RST_E_NOMEM, "RstWritePDF::make_thumbnail");
        return nullptr;
    }
    // The cast holds only because fast_rgb() accepted this header above:
    // rst_write_pdf_thumbnail_ycbcr() makes the same test and then builds this very class.
    // Changing the test in one place alone would break it.
    auto* converter = static_cast<RgbLinesAsYCbCr*>(chain.get());
    RstInputGuard inner(converter);
    if (!chain.push(rst_create_end(
            new (std::nothrow) YCbCrRowsReduced(converter, std::move(sums), h, factor), inner))) {
        return nullptr;
    }
    guard.disarm();
    return chain.release();
}
