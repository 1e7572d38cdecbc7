/*
 * Writes a canvas as a header, a run of records and a page end into a storage that must be able to
 * seek. write() lets each canvas object call back into a visit method, which hands its rasters to
 * write_object; that writes the record, has write_image produce the data, and goes back to fill in
 * the length. Later steps write at the storage's current position, so each step back must return
 * to the end. records_ and sub_sampling_ carry what the records told back to write(), which may
 * then correct the header. Rasters are passed on by ownership, and a holder in each method ends
 * them on an early return.
 */
#include "imaging/formats/write_ims.h"

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "imaging/core/create.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"
#include "imaging/core/write_raw.h"
#include "imaging/formats/ims_header.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/pixel/pixel_color_uint.h"

namespace {

constexpr const char* kWrite = "RstWriteIMS::write()";
constexpr const char* kWriteObject = "RstWriteIMS::write_object()";
constexpr const char* kWriteImage = "RstWriteIMS::write_image()";

// The SubSampling word of a JPEG sampling code, 0 for a code it has none for.
int32_t sub_sampling_of(uint32_t sampling) {
    switch (sampling) {
    case RST_JPEG_SAMPLING_444:
        return 1;
    case RST_JPEG_SAMPLING_422:
        return 2;
    case RST_JPEG_SAMPLING_420:
        return 3;
    case RST_JPEG_SAMPLING_411:
        return 4;
    default:
        return 0;
    }
}

// Whether the JPEG data held so far reach past the scan header: a plain
// header read, which reports nothing, then gets as far as on all the data.
bool head_is_complete(const MemoryOutputStorage& held) {
    // Each call parses again from the first held byte, so nothing has to be kept between two
    // calls.
    MemoryInputStorage bytes(held);
    RstReadJPEGHeader header(&bytes, true);
    return header.status() >= 1;
}

bool fits_word(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

} // namespace

RstWriteIMS::RstWriteIMS(OutputStorage* storage, int32_t x_resolution, int32_t y_resolution)
    : out_(storage, 1), storage_(storage), x_resolution_(x_resolution),
      y_resolution_(y_resolution) {}

RstWriteIMS::~RstWriteIMS() = default;

RstWriteIMS* RstWriteIMS::create(RstMRCCanvas* canvas, OutputStorage* storage, RstRoot* thumbnail,
                                 int32_t x_resolution, int32_t y_resolution) {
    // Taken over from here on: a refusal below (or a report that throws)
    // deletes the canvas and ends the thumbnail exactly once.
    std::unique_ptr<RstMRCCanvas> owned_canvas(canvas);
    RstNodePtr owned_thumbnail(thumbnail);
    if (!canvas || !storage || storage->fail() || x_resolution <= 0 || y_resolution <= 0) {
        rst_report(RST_E_INVALID, "RstWriteIMS::create()");
        return nullptr;
    }
    auto* node = new (std::nothrow) RstWriteIMS(storage, x_resolution, y_resolution);
    RstNodePtr holder(node);
    if (node) {
        node->canvas_ = std::move(owned_canvas);
        // Noted before the move empties owned_thumbnail. It also outlasts thumbnail_, which
        // write() releases before the thumbnail's record is written, while write_image still has
        // to know that the stream has one.
        node->has_thumbnail_ = bool(owned_thumbnail);
        node->thumbnail_ = std::move(owned_thumbnail);
    }
    return rst_create_end<RstWriteIMS>(holder);
}

void RstWriteIMS::header(RstHeader& header) const {
    const RstMRCCanvas::ConstantColor& background = canvas_->background();
    const RstColorType* type = background.color_type;
    // A background without a colour type is told as 0 samples.
    header = RstHeader(canvas_->width, canvas_->height, background.bits,
                       type ? type->channels() : 0, type);
}

bool RstWriteIMS::put_word(int32_t word) {
    return out_.write_values(&word, 4);
}

// n must not go above 4, the size of the zero array; padding to whole four-byte words stays below
// that. Nothing to write counts as success.
bool RstWriteIMS::put_zeros(int n) {
    static const uint8_t zeros[4] = {};
    return n <= 0 || out_.write(zeros, n) == n;
}

int RstWriteIMS::fail(int code) {
    set_status(code);
    rst_report(code, kWrite);
    return 0;
}

int RstWriteIMS::write() {
    if (written_) {
        return 0;
    }
    // Set before any work, so that a write that failed half way is not started again behind its
    // own remains.
    written_ = true;
    // The stream may begin anywhere in the storage; the header correction and the final length are
    // both reckoned from this position.
    const int start = storage_->tell();
    RstIMSHeader h;
    h.X_dim = canvas_->width;
    h.Y_dim = canvas_->height;
    h.X_res = x_resolution_;
    h.Y_res = y_resolution_;
    // Provisional: the right value is known only after the first image has been coded, and is then
    // written over this one.
    h.SubSampling = 1;
    uint8_t bytes[RstIMSHeader::kBytes];
    h.to_bytes(bytes);
    if (start < 0 || out_.write(bytes, RstIMSHeader::kBytes) != RstIMSHeader::kBytes) {
        return fail(RST_E_IO);
    }
    // The sub-sampling word is the last four bytes of the header.
    const int sub_sampling_at = start + RstIMSHeader::kBytes - 4;

    for (RstMRCCanvas::MRCObject* object : canvas_->objects) {
        // Comes back through the visit method for the object's type. An answer above 1 is reported
        // but the loop goes on; one below 1 becomes the status and ends the stream there.
        const int answer = object->accept(*this);
        if (answer == 1) {
            continue;
        }
        if (answer < 1) {
            set_status(answer);
        }
        rst_report(answer, kWrite);
        if (answer < 1) {
            return 0;
        }
    }

    // Only a page of one record tells its JPEG sampling in the header.
    if (records_ == 1 && sub_sampling_ != 1) {
        const int end = storage_->tell();
        if (end < 0 || storage_->seek_from_begin(sub_sampling_at) != sub_sampling_at ||
            !put_word(sub_sampling_) || storage_->seek_from_begin(end) != end) {
            return fail(RST_E_IO);
        }
    }

    if (thumbnail_) {
        // Read while the thumbnail is still held, because the call below gives it away. The box's
        // edges are inclusive: a width of 100 gives 0 to 99.
        const RstHeader t(*thumbnail_.get());
        const RstMRCCanvas::Rectangle box{0, t.width - 1, 0, t.height - 1};
        if (write_object(thumbnail_.release(), box, RST_IMS_THUMBNAIL, nullptr) != 1) {
            return fail(RST_E_IO);
        }
    }

    // The second word is one more than the number of records, the thumbnail included: two unmasked
    // images and a thumbnail give 4.
    if (!put_word(int32_t(RST_IMS_PAGE_END)) || !put_word(records_ + 1)) {
        return fail(RST_E_IO);
    }
    // Taken in 64 bits and checked, since the answer has to be a positive int; a storage that has
    // failed gets no length at all.
    const int64_t total = int64_t(storage_->tell()) - start;
    if (total <= 0 || total > INT32_MAX || storage_->io_failed()) {
        return fail(RST_E_IO);
    }
    return int(total);
}

RstVisitStatus RstWriteIMS::visit(RstMRCCanvas::UnmaskedImage& object) {
    RstRoot* image = object.image();
    if (!image) {
        return RST_E_HEADER;
    }
    // Read before the raster is handed over, since write_object ends it.
    const RstHeader h(*image);
    return write_object(image, object.rectangle,
                        h.bits == 1 ? RST_IMS_BILEVEL_IMAGE : RST_IMS_IMAGE, nullptr);
}

RstVisitStatus RstWriteIMS::visit(RstMRCCanvas::MaskedImage& object) {
    // The image is asked for only after the mask's record and data are complete. If the image then
    // fails, the mask record stays in the stream.
    const int mask = write_object(object.mask(), object.rectangle, RST_IMS_MASK, nullptr);
    if (mask != 1) {
        return mask;
    }
    return write_object(object.image(), object.rectangle, RST_IMS_IMAGE, nullptr);
}

RstVisitStatus RstWriteIMS::visit(RstMRCCanvas::MaskedColor& object) {
    return write_object(object.mask(), object.rectangle, RST_IMS_MASKED_COLOR, &object.color());
}

// Everything that can be judged from the raster's header is checked before the first byte goes
// out. After that a failure leaves a partial record behind, and write() stops.
int RstWriteIMS::write_object(RstRoot* raster, const RstMRCCanvas::Rectangle& box, int32_t type,
                              const RstMRCCanvas::ConstantColor* color) {
    // Ends the raster on each return before write_image takes it over.
    RstNodePtr held(raster);
    if (!raster) {
        return RST_E_HEADER;
    }
    const RstHeader h(*raster);
    RstIMSObject r;
    r.Object_type = type;
    r.X_offset = box.left;
    r.Y_offset = box.top;
    // Both edges belong to the box, so 10 to 19 is an extent of 10. The sum is done in 64 bits
    // because edges far apart, such as -1 and INT32_MAX, give more than a word holds.
    const int64_t x_extent = int64_t(box.right) - box.left + 1;
    const int64_t y_extent = int64_t(box.bottom) - box.top + 1;
    const bool extents_fit = fits_word(x_extent) && fits_word(y_extent);
    // The 0 only fills the field; extents_fit refuses the record before it is written.
    r.X_extent = extents_fit ? int32_t(x_extent) : 0;
    r.Y_extent = extents_fit ? int32_t(y_extent) : 0;
    r.W = h.width;
    r.H = h.height;
    r.Compression = rst_ims_compression_of(h.encoding_form);
    // With a colour, the raster is just its mask, so the colour space comes from the colour and
    // not from the raster's bits.
    const RstColorType* space_type = color ? color->color_type : h.color_type;
    r.Color_space = rst_ims_color_space_of(space_type, color ? color->bits : h.bits);
    const bool raw = r.Compression == RST_IMS_UNCOMPRESSED;
    // The raster's own samples and bits: the mask of an RGB colour has
    // (W + 7) / 8 bytes a row.
    const int64_t row_bytes = raw ? rst_raw_line_bytes(h.width, h.bits, h.samples) : 0;
    r.Row_bytes = fits_word(row_bytes) ? int32_t(row_bytes) : 0;

    for (int32_t& white : r.Est_object_white_Sep) {
        white = 255;
    }
    if (r.Color_space != 0) {
        // White is converted into the record's own colour space. Components that the conversion
        // does not give keep the 255 set above.
        RstPixelColorUInt white(rst_color_type_rgb(), 8, {255, 255, 255});
        const std::vector<uint8_t>& w = white.transform_to(space_type);
        for (size_t i = 0; i < 3 && i < w.size(); ++i) {
            r.Est_object_white_Sep[i] = w[i];
        }
    }
    if (color) {
        // A colour without a type counts as 0 channels and is refused with the other unsupported
        // counts.
        const int channels = color->color_type ? color->color_type->channels() : 0;
        if ((channels != 1 && channels != 3) || color->samples.size() < size_t(channels)) {
            rst_report(RST_E_HEADER, kWriteObject);
            return RST_E_HEADER;
        }
        for (int i = 0; i < channels; ++i) {
            r.Sep[i] = color->samples[size_t(i)];
        }
    }
    if (!extents_fit || !r.valid()) {
        // Not reported here; for the canvas's objects, write() reports the answer it gets back.
        return RST_E_BROKEN;
    }
    // NumBytes is a signed word: 2^31 bytes or more cannot be told.
    const int64_t data_bytes = row_bytes * h.height;
    if (raw && (row_bytes > INT32_MAX || data_bytes > INT32_MAX)) {
        rst_report(RST_E_HEADER, kWriteObject);
        return RST_E_HEADER;
    }

    auto io_failure = [] {
        rst_report(RST_E_IO, kWriteObject);
        return int(RST_E_IO);
    };
    uint8_t bytes[RstIMSObject::kBytes];
    r.to_bytes(bytes);
    // The record's last word is its data length. A zero holds its place until the data has been
    // written and counted.
    const int length_at = storage_->tell() + RstIMSObject::kBytes - 4;
    if (length_at < 0 || out_.write(bytes, RstIMSObject::kBytes - 4) != RstIMSObject::kBytes - 4 ||
        !put_word(0)) {
        return io_failure();
    }
    const int64_t data = write_image(held.release());
    // A status below 0 has been reported already, so it is passed on without a second report.
    if (data < 0) {
        return int(data);
    }
    if (data > INT32_MAX) {
        rst_report(RST_E_HEADER, kWriteObject);
        return RST_E_HEADER;
    }
    // Fewer rows than the record tells would leave a reader short of data.
    if (data == 0 || (raw && data != data_bytes)) {
        return io_failure();
    }
    const int end = storage_->tell();
    // The word holds the length without padding: 10 bytes of data are told as 10 and followed by 2
    // zeros. The padding must wait for the seek back to the end.
    if (end < 0 || storage_->seek_from_begin(length_at) != length_at || !put_word(int32_t(data)) ||
        storage_->seek_from_begin(end) != end ||
        !put_zeros(int(rst_ims_padded_size(int32_t(data)) - data))) {
        return io_failure();
    }
    // Counted only when complete, so records_ is still 0 while write_image works on the first
    // record.
    ++records_;
    return 1;
}

// Answers 0 when the writer's status, the storage or the position does not bear out the count. The
// writer is ended on each path.
int64_t RstWriteIMS::drive(RstWrite* writer, OutputStorage* storage) {
    RstNodePtr held(writer);
    const int64_t start = storage->tell();
    int64_t total = 0;
    for (int n; (n = writer->write()) > 0;) {
        total += n;
    }
    // Read before the reset below, which ends the writer.
    const bool ok = writer->status() >= 1;
    // Ending writes out what the writer still buffers.
    held.reset();
    // The position must have moved by exactly the bytes the writer claimed, and can be compared
    // only after the buffered rest is out.
    if (!ok || start < 0 || storage->io_failed() || int64_t(storage->tell()) - start != total) {
        return 0;
    }
    return total;
}

int64_t RstWriteIMS::write_image(RstRoot* raster) {
    RstNodePtr held(raster);
    const RstHeader h(*raster);
    if (h.encoding_form == RST_FORM_RAW) {
        const int64_t line = h.raw_line_bytes();
        RstWriteRaw* writer = line > 0 && line <= INT32_MAX
                                  ? RstWriteRaw::create(raster, storage_, int(line), false, false)
                                  : nullptr;
        if (!writer) {
            // No writer was made, so the raster is still held here and ends on return.
            return 0;
        }
        // The writer has the raster now; keeping it here as well would end it twice.
        held.release();
        return drive(writer, storage_);
    }
    // Only a first JPEG record in a stream without thumbnail can change the header's sampling
    // word, so all other coded data goes straight through.
    if (h.encoding_form != RST_ENCODE_JPEG || records_ != 0 || has_thumbnail_) {
        RstWriteCode* writer = RstWriteCode::create(raster, storage_, false);
        if (!writer) {
            return 0;
        }
        held.release();
        return drive(writer, storage_);
    }

    // The first record of a stream without thumbnail: its JPEG data is held
    // in memory until its head has come, where the stream's header tells its
    // sampling; then the held bytes and the rest go into the stream as they
    // come. The image is coded once, and nothing of it reaches the stream
    // before its header has been read.
    RstRead* code = held.as<RstRead>();
    // A raster that cannot be read as a node of bytes gives 0 here. The loop below then reads
    // nothing and the method answers 0.
    const int chunk = code ? code->line_bytes() : 0;
    std::vector<uint8_t> scratch;
    try {
        scratch.resize(size_t(chunk > 0 ? chunk : 1));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWriteImage);
        return RST_E_NOMEM;
    }
    MemoryOutputStorage head(8192);
    bool ended = false;
    for (;;) {
        const int n = code ? code->read(scratch.data()) : 0;
        if (n <= 0) {
            // Remembered so that the copy loop further down does not read again past the end. The
            // image may end before its head counts as complete; the header is then tried on what
            // has come.
            ended = true;
            break;
        }
        if (head.write(scratch.data(), n) != n) {
            return 0;
        }
        if (head_is_complete(head)) {
            break;
        }
    }
    if (head.size() == 0) {
        return 0;
    }
    std::unique_ptr<InputStorage> bytes(head.create_input_storage());
    std::unique_ptr<RstReadJPEGHeader> jpeg(bytes ? RstReadJPEG::private_header(bytes.get())
                                                  : nullptr);
    if (!jpeg) {
        rst_report(RST_E_IO, kWriteImage);
        return RST_E_IO;
    }
    const int32_t sub_sampling = sub_sampling_of(jpeg->frame.sampling_factors());
    // Refused while none of the image's data is in the stream, although its record already is.
    if (sub_sampling == 0) {
        rst_report(RST_E_HEADER, kWriteImage);
        return RST_E_HEADER;
    }
    sub_sampling_ = sub_sampling;
    const int64_t start = storage_->tell();
    const RstChunkedBytes& held_bytes = *head.bytes();
    int64_t total = held_bytes.total();
    for (int i = 0, left = held_bytes.total(); left > 0; ++i) {
        // All chunks but the last are full: 20000 bytes in chunks of 8192 go out as 8192, 8192 and
        // 3616.
        const int n = left < held_bytes.chunk_size() ? left : held_bytes.chunk_size();
        if (storage_->write(held_bytes.chunk(i), n) != n) {
            return 0;
        }
        left -= n;
    }
    // The count is added in the loop's step, so only bytes that the storage took are in the total.
    for (int n; !ended && (n = code->read(scratch.data())) > 0; total += n) {
        if (storage_->write(scratch.data(), n) != n) {
            return 0;
        }
    }
    // code points into what held owns and must not be used after this.
    held.reset();
    if (start < 0 || storage_->io_failed() || int64_t(storage_->tell()) - start != total) {
        return 0;
    }
    return total;
}
