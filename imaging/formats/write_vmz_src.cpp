/*
 * Builds two node chains over one page input, one coding the image and one making the small
 * thumbnail, and hands both to the manager. create() checks the input and picks how the chains
 * share it: read twice from memory, split line by line for other raw 8-bit pages, or buffered
 * whole. initiate() starts the page; write() is then called until it returns 0, doing the image,
 * the thumbnail and the page end in that order. As the image goes out first, the thumbnail rows of
 * raw 8-bit pages are made and kept while it is read.
 */
#include "imaging/formats/write_vmz_src.h"

#include <new>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/read_stored_lines.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/formats/write_vmz_manager.h"
#include "imaging/formats/write_vmz_src_tee.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/scale.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/read_process_bridge_default.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "imaging/pixel/convolution_filter.h"
#include "imaging/pixel/kernel.h"

namespace {

constexpr const char* kCreate = "RstWriteVMZSRC::create()";

// The growing end of one chain; it owns its top until released, so that a
// failure part-way ends what was built (a guarded base goes back to its
// caller).
struct Chain {
    explicit Chain(RstRoot* base) : top(base) {}
    // A null `next` leaves the chain as it was, still owning its top. Otherwise the new node has
    // the old top as its input, so that one is released before `next` takes its place; a plain
    // reset would delete a node in use. A step that hands back its own input changes nothing.
    bool push(RstRoot* next) {
        if (!next) {
            return false;
        }
        if (next != top.get()) {
            top.release();
            top.reset(next);
        }
        return true;
    }
    RstNodePtr top;
};

bool is(const RstHeader& h, const RstColorType* type) {
    return h.color_type == type;
}

// The inputs a Vmz page can be made of.
bool acceptable(const RstHeader& h) {
    const RstColorType* gray = rst_color_type_gray();
    const RstColorType* reverse = rst_color_type_gray_reverse();
    const int f = h.encoding_form;
    if (h.bits == 1 && h.samples == 1) {
        // A line of 65535 pixels takes 8192 bytes, so a page that wide passes with up to 32000
        // lines (8192 × 32000 = 262144000).
        if (h.width < 9 || h.width > 65535 || h.height < 2 || h.height > 65535 ||
            int64_t(h.height) * ((h.width + 7) / 8) > 262144000) {
            return false;
        }
        if (f == RST_FORM_RAW || f == RST_ENCODE_RLE_BILEVEL) {
            return is(h, gray) || is(h, reverse);
        }
        // MH and MMR data is copied into the document without a colour step, so it must already
        // have the polarity that build_image() gives its encoders.
        return (f == RST_ENCODE_MH || f == RST_ENCODE_MMR) && is(h, reverse);
    }
    if (h.bits != 8 || h.width < 1 || h.width > 65500 || h.height < 1 || h.height > 65500) {
        return false;
    }
    if (h.samples == 1 && !h.has_colormap()) {
        return f == RST_FORM_RAW ? is(h, gray) || is(h, reverse)
                                 : f == RST_ENCODE_JPEG && is(h, gray);
    }
    if (h.samples == 3 && !h.has_colormap()) {
        return f == RST_FORM_RAW ? is(h, rst_color_type_rgb()) || is(h, rst_color_type_ycbcr())
                                 : f == RST_ENCODE_JPEG && is(h, rst_color_type_ycbcr());
    }
    return false;
}

// Every line of the page still to come, lying in memory.
bool whole_page_in_memory(RstRoot* input, const RstHeader& h) {
    // A count below the page height means that part of the page is not there, and create() then
    // falls back to the splitter.
    RstStoredLines lines;
    auto* reader = dynamic_cast<RstRead*>(input);
    return reader && reader->stored_lines(lines) && lines.count == uint32_t(h.height);
}

bool build_image(Chain& chain, const RstHeader& h, const RstWriteVMZSRCParam& p) {
    if (h.encoding_form == RST_ENCODE_MH || h.encoding_form == RST_ENCODE_MMR ||
        h.encoding_form == RST_ENCODE_JPEG) {
        return true; // already coded: copied as it stands
    }
    if (h.bits == 1) {
        if (!chain.push(
                RstTransformColorTo::create(chain.top.get(), rst_color_type_gray_reverse())))
            return false;
        return chain.push(p.bilevel_coding == 3
                              ? static_cast<RstRoot*>(RstEncodeMMR::create(chain.top.get()))
                              : static_cast<RstRoot*>(RstEncodeMH::create(chain.top.get())));
    }
    RstEncodeJPEGOption option(int32_t(p.jpeg_quality), RST_JPEG_SAMPLING_422);
    if (h.samples == 3 && is(h, rst_color_type_rgb())) {
        // The encoder converts RGB as RstTransformColorTo does, inside its
        // MCU gather: the same samples without a pass of their own.
        option.rgb_conversion = RST_JPEG_RGB_MATRIX12;
    } else {
        const RstColorType* coded = h.samples == 1 ? rst_color_type_gray() : rst_color_type_ycbcr();
        if (!chain.push(RstTransformColorTo::create(chain.top.get(), coded))) {
            return false;
        }
    }
    return chain.push(RstEncodeJPEG::create(chain.top.get(), &option));
}

bool build_thumb(Chain& chain, const RstHeader& h, int width, int height) {
    if (h.bits == 1) {
        // Coded lines are unpacked in stages: MH or MMR to runs, runs to raw bits, bits to bytes.
        // RLE input enters at the second stage, raw input at the third.
        if (h.encoding_form == RST_ENCODE_MH || h.encoding_form == RST_ENCODE_MMR) {
            RstRoot* decoded = h.encoding_form == RST_ENCODE_MH
                                   ? static_cast<RstRoot*>(RstDecodeMH::create(chain.top.get()))
                                   : static_cast<RstRoot*>(RstDecodeMMR::create(chain.top.get()));
            if (!chain.push(decoded)) {
                return false;
            }
        }
        if (h.encoding_form != RST_FORM_RAW && !chain.push(RstDecodeRLE::create(chain.top.get()))) {
            return false;
        }
        // White stays white: 0 bits are white in gray reverse, black in gray.
        const bool reverse = h.color_type == rst_color_type_gray_reverse();
        return chain.push(RstConvertBits1To8::create(chain.top.get(), reverse ? 255 : 0,
                                                     reverse ? 0 : 255)) &&
               chain.push(RstScalePP::create(chain.top.get(), width, uint32_t(height)));
    }
    if (h.encoding_form == RST_ENCODE_JPEG) {
        auto* process = dynamic_cast<RstProcess*>(chain.top.get());
        if (!process) {
            rst_report(RST_E_HEADER, kCreate);
            return false;
        }
        if (!chain.push(rst_read_process_bridge_default(process))) {
            return false;
        }
    }
    // Scaling comes before the colour step, so only the few thumbnail pixels are converted: at 200
    // dpi and 100 percent, one for every 16 × 16 input pixels.
    if (!chain.push(RstScalePP::create(chain.top.get(), width, uint32_t(height)))) {
        return false;
    }
    if (h.samples == 1) {
        return chain.push(RstTransformColorTo::create(chain.top.get(), rst_color_type_gray()));
    }
    if (!chain.push(RstTransformColorTo::create(chain.top.get(), rst_color_type_rgb()))) {
        return false;
    }
    // Scaling down softens the small picture; a mild sharpening brings its
    // edges back.
    static const int32_t sharpen[9] = {-256, -512, -256, -512, 7168, -512, -256, -512, -256};
    // The weights sum to 4096: 7168 in the centre, less 4 × 256 and 4 × 512 around it.
    RstKernel kernel;
    kernel.set(3, 3, 1, 1, sharpen);
    return chain.push(RstConvolutionFilter::create(chain.top.get(), kernel, false));
}

} // namespace

// 1654 pixels at 200 dpi and 100 percent give 1654 × 100 × 12.5 / 20000 = 103.375, cut to 103. A
// result below 1 becomes 0, and create() then builds no thumbnail.
int RstWriteVMZSRC::thumb_width(int width, const RstWriteVMZSRCParam& p) {
    return int(double(width) * double(p.x_scale) * 12.5 / (double(p.x_resolution) * 100.0));
}

int RstWriteVMZSRC::thumb_height(int height, const RstWriteVMZSRCParam& p) {
    return int(double(height) * double(p.y_scale) * 12.5 / (double(p.y_resolution) * 100.0));
}

RstWriteVMZSRC::RstWriteVMZSRC(RstRoot* image, RstRoot* thumb, RstWriteVMZManager* manager,
                               const RstWriteVMZSRCParam& p, const RstHeader& source)
    : RstWrite(image), thumb_(thumb), p_(p), source_(source), manager_(manager) {}

RstWriteVMZSRC::~RstWriteVMZSRC() = default;

RstWriteVMZSRC* RstWriteVMZSRC::create(RstRoot* input, RstWriteVMZManager* manager,
                                       const RstWriteVMZSRCParam& p) {
    // Until disarm() the input still belongs to the caller, so every early return below must leave
    // it alive, whatever was built on it.
    RstInputGuard guard(input);
    if (!input || !manager || !manager->storage() || manager->storage()->fail() || !p.valid()) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    const RstHeader h(*input);
    if (!acceptable(h)) {
        rst_report(RST_E_HEADER, kCreate);
        return nullptr;
    }
    const int tw = thumb_width(h.width, p);
    const int th = thumb_height(h.height, p);
    Chain image(nullptr);
    Chain thumb(nullptr);
    const bool raw8 = h.bits == 8 && h.encoding_form == RST_FORM_RAW;
    if (tw > 0 && th > 0 && raw8 && whole_page_in_memory(input, h)) {
        // The page lies in memory: the thumbnail reads it a second time from
        // there, in step with the image, and no line is kept or copied for
        // it.
        RstWriteVMZSRCPace* pace = RstWriteVMZSRCPace::create(input);
        if (!pace) {
            return nullptr;
        }
        image.top.reset(pace);
        // The pace node passes the image's lines through and reports how far it is; this second
        // reader keeps its own position over the same stored lines.
        RstReadStoredLines* stored = RstReadStoredLines::create(input);
        thumb.top.reset(stored);
        if (!stored || !build_thumb(thumb, h, tw, th) ||
            !thumb.push(RstWriteVMZSRCThumbRows::create(thumb.top.get(), stored, pace->follow()))) {
            return nullptr;
        }
    } else if (tw > 0 && th > 0) {
        // The thumbnail reads the page again from the splitter's lines. Raw
        // 8-bit lines are read by both chains in step, so that only the lines
        // between them are held; coded pages are buffered whole.
        RstWriteVMZSRCTee* tee = raw8 ? RstWriteVMZSRCTee::create(input) : nullptr;
        RstDivide* divide =
            raw8 ? static_cast<RstDivide*>(tee) : RstDivideFullBuffer::create(input);
        if (!divide) {
            return nullptr;
        }
        const std::shared_ptr<RstWriteVMZSRCFollow> follow = tee ? tee->follow() : nullptr;
        // The image's reader has to be made first: the line splitter takes its first reader for
        // the image, and that reader's progress pulls the thumbnail rows.
        image.top.reset(divide->create_reader());
        thumb.top.reset(image.top ? divide->create_reader() : nullptr);
        // Kept apart from the chain's top, because build_thumb() puts other nodes above it and the
        // row node still has to ask how far this reader is.
        auto* thumb_reader = static_cast<RstDivideReader*>(thumb.top.get());
        divide->end(); // its readers keep it
        if (!thumb.top) {
            return nullptr;
        }
        if (!build_thumb(thumb, h, tw, th)) {
            return nullptr;
        }
        // A page buffered whole needs no pacing: its thumbnail can be read after the image has
        // been written.
        if (raw8 &&
            !thumb.push(RstWriteVMZSRCThumbRows::create(thumb.top.get(), thumb_reader, follow))) {
            return nullptr;
        }
    } else {
        // With no thumbnail the image chain reads the input directly, and write() later passes
        // null to put_thumbnail(), which answers 1 for it.
        image.top.reset(input);
    }
    if (!build_image(image, h, p)) {
        if (image.top.get() == input) {
            image.top.release(); // the input itself: the guard gives it back
        }
        return nullptr;
    }
    // The chains own their nodes until this one exists. A failed allocation runs no constructor,
    // so they still have to clean up; only after success are they released and the guard disarmed.
    auto* node = new (std::nothrow) RstWriteVMZSRC(image.top.get(), thumb.top.get(), manager, p, h);
    if (!node) {
        if (image.top.get() == input) {
            image.top.release();
        }
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    image.top.release();
    thumb.top.release();
    guard.disarm();
    return node;
}

bool RstWriteVMZSRC::initiate() {
    // A page is started once. A second call, or a refusal by the manager, moves to FINISHED, and
    // write() then does nothing.
    if (step_ != NEW || !manager_->start_page(p_)) {
        step_ = FINISHED;
        return false;
    }
    step_ = STARTED;
    return true;
}

// Each call does one whole part of the page and returns a positive count while more is to come. 0
// ends the sequence for success and failure alike; the status tells them apart. The numbers in
// Step do not follow this order, so steps must not be compared by size.
int RstWriteVMZSRC::write() {
    switch (step_) {
    case STARTED: {
        RstRead* image = input_reader();
        const int64_t bytes = image ? manager_->put_image(image) : 0;
        if (bytes == 0) {
            step_ = FINISHED;
            set_status(RST_FAIL);
            return 0;
        }
        step_ = IMAGE_WRITTEN;
        // The coded size is known only once the data has been passed on. Exactly 52428800 bytes
        // still pass; one more stops the page before its thumbnail and end_page(). Bilevel pages
        // are not held to this limit.
        if (source_.bits == 8 && bytes > kMaxJpegBytes) {
            step_ = FINISHED;
            set_status(RST_E_VMZ_SRC);
            rst_report(RST_E_VMZ_SRC, "RstWriteVMZSRC::write()");
            return 0;
        }
        // Cut to what an int holds: 3000000000 bytes are returned as 2147483647, not as a number
        // that could look like an end or a failure.
        return int(std::min<int64_t>(bytes, INT32_MAX));
    }
    case IMAGE_WRITTEN: {
        const int64_t r = manager_->put_thumbnail(dynamic_cast<RstRead*>(thumb_.get()));
        step_ = THUMB_WRITTEN;
        if (r == 0) {
            // put_thumbnail has reported; the page cannot end.
            step_ = FINISHED;
            set_status(RST_FAIL);
            return 0;
        }
        return int(std::min<int64_t>(r, INT32_MAX));
    }
    case THUMB_WRITTEN:
        step_ = FINISHED;
        if (!manager_->end_page()) {
            set_status(RST_FAIL);
        }
        return 0;
    default:
        return 0;
    }
}

RstWriteVMZSRC* rst_write_vmz_src_create(RstRoot* input, RstWriteVMZManager* manager,
                                         const RstWriteVMZSRCParam& p) {
    // create() disarms its own guard on success; this one covers the step after it, so that a page
    // that fails to initiate still leaves the input to the caller.
    RstInputGuard guard(input);
    RstNodePtr holder(RstWriteVMZSRC::create(input, manager, p));
    if (!holder) {
        return nullptr;
    }
    return rst_create_end<RstWriteVMZSRC>(holder, guard);
}
