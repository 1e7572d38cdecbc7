/*
 * Serialises the PDF objects of a page into the output storage, composing their text in an
 * RstPDFText and chaining writes so that the first failure stops the object. begin_object,
 * begin_stream and end_stream record storage positions, from which offsets and length objects are
 * derived; a stream's length object must therefore be written before another stream begins.
 * Lengths of images and contents are references, so their data can go out before its size is
 * known. On a mixed-raster page write_contents_object must come first, because the resources and
 * the image writers use the numbers claimed during it.
 */
#include "imaging/pdf/pdf_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/color/colormap_rgb.h"
#include "imaging/color/lab_encoding.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/bases.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/core/write_code.h"
#include "imaging/core/write_raw.h"
#include "imaging/mrc/generate_constant_color_raster.h"

// Empty text skips the write, so an empty string with `newline` set still puts out the line feed.
// Bytes of a short write stay in the storage.
bool RstPDFObject::write_storage(const std::string& text, bool newline) {
    int n = int(text.size());
    if (n > 0 && storage_->write(text.data(), n) != n) {
        rst_report(RST_E_IO, "RstPDFObject::write_storage()");
        return false;
    }
    if (newline && storage_->put('\n') != '\n') {
        rst_report(RST_E_IO, "RstPDFObject::write_storage()");
        return false;
    }
    return true;
}

bool RstPDFObject::begin_object(int number) {
    // Taken before the header is written, because a cross-reference entry has to point at the
    // first digit of the object number.
    offset_ = storage_->tell();
    RstPDFText t;
    t.number(number).add(" 0 obj");
    return write_storage(t, true);
}

bool RstPDFObject::write_reference(int number, bool newline) {
    RstPDFText t;
    t.reference(number);
    return write_storage(t, newline);
}

bool RstPDFObject::begin_stream() {
    if (!write_storage("stream", true)) {
        return false;
    }
    // Taken after the line feed that ends the keyword, since the stream's data, and so its length,
    // starts at the next byte.
    stream_start_ = storage_->tell();
    return true;
}

bool RstPDFObject::end_stream() {
    // Taken before the line feed that precedes the keyword, so that this separator is not counted
    // in the length.
    stream_end_ = storage_->tell();
    return write_storage("\nendstream", true);
}

bool RstPDFObject::write_object_len(int number) {
    if (!begin_object(number)) {
        return false;
    }
    if (stream_end_ < stream_start_) {
        rst_report(RST_E_UNSUPPORTED, "RstPDFObject::write_object_len");
        return false;
    }
    // A stream that started at 1000 and ended at 1450 gives 450.
    RstPDFText t;
    t.number(int64_t(stream_end_) - stream_start_);
    return write_storage(t, true) && end_object();
}

int64_t RstPDFObject::write_image_data(RstRoot* reader) {
    // Holds the reader so that an early return still frees it.
    RstNodePtr pending(reader);
    if (!reader) {
        return 0;
    }
    int before = storage_->tell();
    RstHeader h(*reader);
    RstWrite* writer = nullptr;
    if (h.encoding_form != RST_FORM_RAW) {
        writer = RstWriteCode::create(reader, storage_, false);
    } else {
        // The row size is checked in 64 bits before it is narrowed to the int the raw writer
        // takes.
        int64_t row = h.raw_line_bytes();
        if (row <= 0 || row > INT32_MAX) {
            rst_report(RST_E_HEADER, "RstPDFObject::write_image_data()");
            return 0;
        }
        writer = RstWriteRaw::create(reader, storage_, int(row), false, false);
    }
    if (!writer) {
        return 0;
    }
    // The writer has taken over the reader, so the guard must let go; otherwise both would free
    // it. When no writer was made, the guard still does.
    pending.release();
    RstNodePtr holder(writer);
    while (writer->write() != 0) {
    }
    // The loop ends on 0 whatever the reason, so the status decides between success and failure.
    // It is read while the writer still exists, and the writer is destroyed before the last
    // tell(), so that anything it might put out on its way down is counted.
    int status = writer->status();
    holder.reset();
    if (status <= 0) {
        rst_report(status, "RstPDFObject::write_image_data()");
        return 0;
    }
    return int64_t(storage_->tell()) - before;
}

bool RstPDFObject::write_page(int parent, int width, int height, uint32_t rotation) {
    // The media size replaces the image size only when both sides are set. At 200 pixels per inch
    // a width of 21000 becomes 1653 pixels, which is 595.08 points.
    if (media_width != 0 && media_height != 0) {
        width = pixels(media_width);
        height = pixels(media_height);
    }
    RstPDFText t;
    t.add("/Type /Page /Parent ").reference(parent).add("\n/Resources ");
    t.reference(numbers.resources).add("\n/Contents ").reference(numbers.contents);
    t.add("\n/MediaBox [0 0 ").fixed(points(width), 5, 2).add(' ');
    t.fixed(points(height), 5, 2).add(']');
    if (rotation != 0) {
        t.add("\n/Rotate ").number(rotation);
    }
    if (numbers.thumbnail != 0) {
        t.add("\n/Thumb ").reference(numbers.thumbnail);
    }
    t.add("\n>>\nendobj");
    // The opening brackets are written here on their own; the text composed above already carries
    // the closing ones and the endobj.
    return begin_object(numbers.page) && write_storage("<<", true) && write_storage(t, true);
}

bool RstPDFObject::write_image_resources(const RstHeader& header) {
    RstPDFText t;
    t.add("<<\n/ProcSet [/PDF ");
    t.add(header.has_colormap() ? "/ImageC /ImageI" : "/ImageC /ImageB");
    // The name /Imb must match the one write_image_contents draws with Do.
    t.add("]\n/XObject <</Imb ").reference(numbers.image).add("\n>>\n>>\nendobj");
    return begin_object(numbers.resources) && write_storage(t, true);
}

bool RstPDFObject::write_image_contents(int width, int height) {
    // PDF measures y upward from the bottom of the page, while `top` counts down from its upper
    // edge. With a media height of 2000 pixels, an image of 1500 and a top margin of 100, the
    // image's lower edge lies at 500 - 100 = 400 pixels, or 144 points at 200 per inch.
    int d = media_height != 0 ? pixels(media_height) - height : 0;
    RstPDFText dict;
    dict.add("<</Length ").reference(numbers.contents_length).add("\n>>");
    RstPDFText body;
    // PDF draws an image into the unit square, so the matrix scales it to its size in points and
    // then moves it; q and Q keep that matrix from affecting later drawing.
    body.add("\nq ").fixed(points(width), 4, 2).add(" 0 0 ").fixed(points(height), 4, 2).add(' ');
    body.fixed(points(pixels(left)), 4, 2).add(' ');
    body.fixed(points(int64_t(d) - pixels(top)), 4, 2).add(" cm /Imb Do Q");
    return begin_object(numbers.contents) && write_storage(dict, true) && begin_stream() &&
           write_storage(body, false) && end_stream_object();
}

namespace {

// Half away from zero, as the Lab range values are written.
int round_half_away(double v) {
    // Adding a half and flooring alone would turn -2.5 into -2; mirroring negative values gives
    // -3.
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

bool RstPDFObject::write_color_space(const RstHeader& header) {
    RstPDFText t;
    t.add("/ColorSpace ");
    const RstColorType* type = header.color_type;
    // A colormap takes precedence over the colour type. /Indexed wants the highest index, not the
    // count, so 256 entries write 255.
    if (header.has_colormap()) {
        t.add("[/Indexed /DeviceRGB ").number(header.colormap->entries() - 1).add(' ');
        return write_storage(t, false) && write_reference(numbers.palette, true) &&
               write_storage("]", true);
    }
    if (type && (type->is_gray() || type->is_gray_reverse())) {
        t.add("/DeviceGray");
    } else if (type && type->is_lab()) {
        t.add("[ /Lab <<").add(" /WhitePoint [").fixed(0.9642, 0, 6).add(' ');
        t.fixed(1.0, 0, 6).add(' ').fixed(0.8249, 0, 6).add(']');
        // A Lab type other than these two gets no /Range, which leaves the PDF default of -100 to
        // 100 for both axes.
        if (type == rst_color_type_icclab()) {
            t.add(" /Range [-128 127 -128 127]");
        } else if (type == rst_color_type_itulab()) {
            const RstLabChannelEncoding& a = rst_default_lab_encoding.a();
            const RstLabChannelEncoding& b = rst_default_lab_encoding.b();
            double am = a.max_sample();
            double bm = b.max_sample();
            // The offset is the sample that stands for zero, so the limits are the values of
            // sample 0 and of the largest sample. A range of 170 with offset 128 and largest
            // sample 255 gives -85.33 and 84.67, written as -85 and 85.
            t.add(" /Range [").number(round_half_away(-a.range * a.offset / am)).add(' ');
            t.number(round_half_away(a.range * (am - a.offset) / am)).add(' ');
            t.number(round_half_away(-b.range * b.offset / bm)).add(' ');
            t.number(round_half_away(b.range * (bm - b.offset) / bm)).add(']');
        }
        t.add(" >> ]");
    } else if (type && type->is_cmyk()) {
        t.add("/DeviceCMYK");
    } else {
        // Also taken when the header has no colour type.
        t.add("/DeviceRGB");
    }
    return write_storage(t, true);
}

// Leaves the dictionary open: the caller adds the colour space or mask entries, then the closing
// brackets.
bool pdf_image::output_object(RstPDFObject& out, const RstHeader& header, int length_number) {
    RstPDFText t;
    t.add("/Width ").number(header.width).add(" /Height ").number(header.height);
    t.add(" /BitsPerComponent ").number(header.bits).add(" /Length ").reference(length_number);
    t.add('\n');
    switch (header.encoding_form) {
    case RST_FORM_RAW:
        if (header.color_type && header.color_type->is_gray_reverse()) {
            t.add("/BlackIs1 true\n");
        }
        break;
    case RST_ENCODE_MH:
    case RST_ENCODE_MR:
    case RST_ENCODE_MMR:
        t.add("/Filter /CCITTFaxDecode /DecodeParms <<\n");
        // /K tells the fax decoder the scheme: 0 is one-dimensional, positive is mixed, negative
        // is purely two-dimensional. For MR it follows the page's resolution, which must be set
        // beforehand: 200 gives 2, 300 gives 4.
        if (header.encoding_form == RST_ENCODE_MH) {
            t.add("/K 0\n");
        } else if (header.encoding_form == RST_ENCODE_MR) {
            t.add(out.resolution > 200 ? "/K 4 " : "/K 2 ");
        } else {
            t.add("/K -1 ");
        }
        t.add("/Columns ").number(header.width).add(">>\n");
        break;
    case RST_ENCODE_JPEG:
        t.add("/Filter /DCTDecode\n");
        break;
    case RST_ENCODE_GIF_LZW:
        t.add("/Filter /LZWDecode\n");
        break;
    case RST_ENCODE_PNG:
        t.add("/Filter /FlateDecode\n");
        break;
    default:
        t.add("/Filter ");
        // A failed write has already been reported by write_storage, so the unsupported encoding
        // is reported only when the write succeeded.
        if (out.write_storage(t, false)) {
            rst_report(RST_E_INVALID, "pdf_image::output_object");
        }
        return false;
    }
    return out.write_storage(t, false);
}

// Returns with the stream open. The caller writes the raster next, then end_stream_object and the
// length object numbers.image_length.
bool RstPDFObject::write_image_header(const RstHeader& header) {
    return begin_object(numbers.image) &&
           write_storage("<<\n/Type /XObject /Subtype /Image", true) &&
           pdf_image::output_object(*this, header, numbers.image_length) &&
           write_color_space(header) && write_storage(">>", true) && begin_stream();
}

bool RstPDFObject::write_palette(const RstColormap& colormap) {
    // An indexed colour space over /DeviceRGB reads three 8-bit bytes per
    // entry whatever the colormap's own depth and component count.
    const int entries = colormap.entries() > 0 ? colormap.entries() : 0;
    RstPDFText t;
    // The size is known beforehand, so it is written directly and no length object follows: 256
    // entries give 768.
    t.add("<<\n /Length ").number(int64_t(entries) * 3).add("\n>>");
    if (!begin_object(numbers.palette) || !write_storage(t, true) || !begin_stream()) {
        return false;
    }
    std::string bytes;
    bytes.reserve(size_t(entries) * 3);
    // With fewer than three components the first one is repeated as red, green and blue, which
    // gives a gray entry.
    const bool gray = colormap.components() < 3;
    for (int k = 0; k < entries && colormap.values(); ++k) {
        int r = rst_colormap_component8(colormap, k, 0);
        bytes += char(r);
        bytes += char(gray ? r : rst_colormap_component8(colormap, k, 1));
        bytes += char(gray ? r : rst_colormap_component8(colormap, k, 2));
    }
    // Fills up with black when the colormap has no values, so that the data still matches the
    // /Length already written.
    bytes.resize(size_t(entries) * 3, '\0');
    return write_storage(bytes, false) && end_stream_object();
}

bool RstPDFObject::write_thumbnail_object(RstRoot* reader) {
    RstNodePtr pending(reader);
    // The reader must not be null, since its header is read at once.
    RstHeader h(*reader);
    if (!begin_object(numbers.thumbnail) || !write_storage("<<", true) ||
        !pdf_image::output_object(*this, h, numbers.thumbnail_length) || !write_color_space(h) ||
        !write_storage(">>", true) || !begin_stream()) {
        return false;
    }
    write_image_data(pending.release());
    return end_stream_object();
}

void RstPDFObject::reset_page() {
    // A thumbnail number left from the previous page would make write_page refer to that page's
    // thumbnail.
    numbers = PageNumbers();
    release_mrc();
    resolution = 200;
    left = top = media_width = media_height = 0;
}

int RstPDFObject::pixels(int length) const {
    // A length of 2540 is one inch and gives exactly the resolution. The product needs 64 bits:
    // 100000 at 2400 pixels per inch reaches 2.4 billion before the division.
    return int(int64_t(length) * resolution * 10 / 25400);
}

double RstPDFObject::points(int64_t pixels) const {
    // A zero resolution gives 0 instead of putting an infinity or NaN into the page's text.
    return resolution != 0 ? double(pixels) * 72.0 / double(resolution) : 0.0;
}

// --- mixed-raster-content pages ------------------------------------------------

bool RstPDFObject::write_image_object(RstRoot* reader, int number, int length_number,
                                      int mask_number) {
    RstNodePtr pending(reader);
    if (!reader) {
        rst_report(RST_E_INVALID, "RstPDFObject::write_image_object()");
        return false;
    }
    const RstHeader h(*reader);
    // For a 1-bit image any non-zero `mask_number` will do, because write_mask_reference does not
    // use it then; the mask writers pass the mask's own number.
    if (!begin_object(number) || !write_storage("<<\n/Type /XObject /Subtype /Image", true) ||
        !pdf_image::output_object(*this, h, length_number) ||
        !(mask_number != 0 ? write_mask_reference(h, mask_number) : write_color_space(h)) ||
        !write_storage(">>", true) || !begin_stream()) {
        return false;
    }
    // A raster that yields no bytes fails here too, as write_image_data returns 0 for it just as
    // for an error.
    return write_image_data(pending.release()) > 0 && end_stream_object();
}

bool RstPDFObject::write_mask_reference(const RstHeader& header, int mask_number) {
    if (header.bits == 1) {
        // Raw 1 bits are ink unless the raster calls itself gray (0 black);
        // a stencil paints its 0 bits unless decoded the other way round.
        const bool ones_are_ink =
            header.encoding_form == RST_FORM_RAW && header.color_type != rst_color_type_gray();
        return write_storage(ones_are_ink ? "/ImageMask true\n/Decode [1 0]" : "/ImageMask true",
                             true);
    }
    // The colour space follows the sample count alone, so a picture drawn through a mask has to
    // arrive as gray or RGB.
    RstPDFText t;
    t.add("/ColorSpace ").add(header.samples == 1 ? "/DeviceGray" : "/DeviceRGB");
    t.add(" /Mask ").reference(mask_number);
    return write_storage(t, true);
}

void RstPDFObject::release_mrc() {
    for (Claims* c : {&unmasked_, &masked_, &colors_}) {
        // Swapping with an empty vector gives the memory back, which clear() would not. per_object
        // is left alone, since it belongs to the kind and not to the page.
        std::vector<int>().swap(c->numbers);
        c->cursor = 0;
    }
    std::vector<int>().swap(xobjects_);
}

// With the reserved pair 7 and 8 and the running number at 12, a masked image that comes first
// claims 7, 8, 12 and 13; as a later object it would claim 12 to 15.
int RstPDFObject::claim() {
    // The first object takes the page's reserved pair before anything else.
    int n = 0;
    if (first_object_ && taken_ < 2) {
        n = taken_ == 0 ? numbers.image : numbers.image_length;
    } else {
        n = (*running_)++;
    }
    // The first number taken is the XObject to be drawn, which write_contents_object files under
    // the drawing position.
    if (taken_++ == 0) {
        first_claim_ = n;
    }
    return n;
}

bool RstPDFObject::claim_into(Claims& claims, int count) {
    if (!running_) {
        return false; // visited outside a contents stream
    }
    // `count` must equal the list's per_object, because next() hands the numbers out again in
    // groups of that size.
    for (int k = 0; k < count; ++k) {
        claims.numbers.push_back(claim());
    }
    return true;
}

RstVisitStatus RstPDFObject::visit(RstMRCCanvas::UnmaskedImage&) {
    return claim_into(unmasked_, 2) ? 1 : 0;
}

RstVisitStatus RstPDFObject::visit(RstMRCCanvas::MaskedImage&) {
    return claim_into(masked_, 4) ? 1 : 0;
}

bool RstPDFObject::colour_as(const RstMRCCanvas::ConstantColor& color, const RstColorType* target,
                             int channels, uint8_t* out) {
    const RstColorType* type = color.color_type;
    if (!type || size_t(type->channels()) > color.samples.size() ||
        color.samples.size() < size_t(channels)) {
        return false;
    }
    if (type == target) {
        // The size check above covers this copy. A four-byte colour already of the RGB type passes
        // on its first three bytes.
        std::memcpy(out, color.samples.data(), size_t(channels));
        return true;
    }
    // One pixel of the colour through the library's own conversion.
    const RstHeader h(1, 1, 8, type->channels(), type);
    RstNodePtr pixel(RstGenerateConstantColorRaster(h, color.samples.data()));
    if (!pixel) {
        return false;
    }
    RstRoot* converted = RstTransformColorTo::create(pixel.get(), target);
    if (!converted) {
        return false;
    }
    // A different reader has taken over the pixel, so the guard moves to it without freeing the
    // pixel underneath. If the same reader came back, the guard already holds it.
    if (converted != pixel.get()) {
        pixel.release();
        pixel.reset(converted);
    }
    auto* reader = pixel.as<RstRead>();
    // The larger of the two sizes keeps both the read and the copy below within the buffer.
    std::vector<uint8_t> line(size_t(reader ? std::max(reader->line_bytes(), channels) : 0));
    if (!reader || RstHeader(*reader).samples != channels || reader->read(line.data()) < channels) {
        return false;
    }
    std::memcpy(out, line.data(), size_t(channels));
    return true;
}

RstVisitStatus RstPDFObject::visit(RstMRCCanvas::MaskedColor& object) {
    // Without an open contents stream the colour operator would land in whatever object is being
    // written.
    if (!running_) {
        return 0;
    }
    const RstMRCCanvas::ConstantColor& color = object.color();
    RstPDFText t;
    uint8_t c[3] = {0, 0, 0};
    if (color.samples.size() == 1) {
        if (!colour_as(color, rst_color_type_gray(), 1, c)) {
            return 0;
        }
        // Colour operators take values from 0 to 1, so 255 becomes 1 and 128 about 0.50.
        t.add('\n').fixed(c[0] / 255.0, 5, 2).add(" g");
    } else if (color.samples.size() == 3 || color.samples.size() == 4) {
        if (!colour_as(color, rst_color_type_rgb(), 3, c)) {
            return 0;
        }
        t.add('\n').fixed(c[0] / 255.0, 5, 3).add(' ').fixed(c[1] / 255.0, 5, 3).add(' ');
        t.fixed(c[2] / 255.0, 5, 3).add(" rg");
    } else {
        return 0;
    }
    // This goes out before the q that write_contents_object adds after the visit, so the colour
    // outlasts the Q. That does no harm to a later masked colour, which sets its own first.
    if (!write_storage(t, false)) {
        return 0;
    }
    return claim_into(colors_, 2) ? 1 : 0;
}

bool RstPDFObject::write_contents_object(RstMRCCanvas& canvas, int& running) {
    const char* where = "RstPDFObject::write_contents_object";
    // Counting first lets the lists be reserved at full size, so a lack of memory for them shows
    // before any byte of the object is written.
    RstMRCCanvas::ObjectCounter counter;
    counter.count(canvas);
    release_mrc();
    try {
        unmasked_.numbers.reserve(size_t(counter.unmasked_images) * 2);
        masked_.numbers.reserve(size_t(counter.masked_images) * 4);
        colors_.numbers.reserve(size_t(counter.masked_colors) * 2);
        xobjects_.reserve(canvas.objects.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    RstPDFText dict;
    dict.add("<</Length ").reference(numbers.contents_length).add("\n>>");
    if (!begin_object(numbers.contents) || !write_storage(dict, true) || !begin_stream()) {
        return false;
    }
    const int64_t page_height = canvas.height;
    const int64_t d = media_height != 0 ? int64_t(pixels(media_height)) - page_height : 0;
    for (size_t i = 0; i < canvas.objects.size(); ++i) {
        RstMRCCanvas::MRCObject* object = canvas.objects[i];
        first_object_ = i == 0;
        taken_ = 0;
        // The visit claims through this pointer, which advances the caller's count. It is cleared
        // right afterwards so that a visit from elsewhere is refused.
        running_ = &running;
        const RstVisitStatus status = object->accept(*this);
        running_ = nullptr;
        if (status != 1 || taken_ == 0) {
            rst_report(RST_E_HEADER, where);
            return false;
        }
        xobjects_.push_back(first_claim_);
        const RstMRCCanvas::Rectangle& r = object->rectangle;
        RstPDFText t;
        // Rectangle edges are inclusive, hence the + 1: left 0 and right 99 make 100 pixels, or 36
        // points at 200 per inch. The - 1 in the y position has the same cause: on a page 1000
        // high with no margins, bottom 999 gives 0.
        t.add("\nq ").fixed(points(int64_t(r.right) - r.left + 1), 4, 2).add(" 0 0 ");
        t.fixed(points(int64_t(r.bottom) - r.top + 1), 4, 2).add(' ');
        t.fixed(points(int64_t(pixels(left)) + r.left), 4, 2).add(' ');
        t.fixed(points(d + page_height - r.bottom - pixels(top) - 1), 4, 2);
        t.add(" cm /Im").number(int64_t(i)).add(" Do Q");
        if (!write_storage(t, false)) {
            return false;
        }
    }
    unmasked_.cursor = masked_.cursor = colors_.cursor = 0;
    return end_stream_object();
}

bool RstPDFObject::write_mrc_resources(const RstHeader& header) {
    RstPDFText t;
    t.add("<<\n/ProcSet [/PDF ");
    t.add(header.has_colormap() ? "/ImageC /ImageI" : "/ImageC /ImageB");
    t.add("]\n/XObject <<");
    // The names count canvas positions exactly as the contents stream does, so this must run after
    // write_contents_object and before reset_page empties the list.
    for (size_t i = 0; i < xobjects_.size(); ++i) {
        t.add("/Im").number(int64_t(i)).add(' ').reference(xobjects_[i]).add('\n');
    }
    t.add(">>\n>>\nendobj");
    return begin_object(numbers.resources) && write_storage(t, true);
}

// Only looks at the next group. The caller moves the cursor once the whole group is written, so a
// failure midway leaves mrc_images_written false.
const int* RstPDFObject::take(Claims& claims, const char* where) {
    const int* n = claims.next();
    if (!n) {
        rst_report(RST_E_INVALID, where);
    }
    return n;
}

namespace {

bool is_mask(RstRoot* reader, const char* where) {
    // A null reader passes here and is reported by write_image_object.
    if (reader) {
        const RstHeader h(*reader);
        if (h.bits != 1 || h.samples != 1) {
            rst_report(RST_E_HEADER, where);
            return false;
        }
    }
    return true;
}

} // namespace

bool RstPDFObject::write_unmasked_image(RstRoot* reader, const EntrySink& entry) {
    RstNodePtr pending(reader);
    const int* n = take(unmasked_, "RstPDFObject::write_unmasked_image()");
    if (!n || !write_image_object(pending.release(), n[0], n[1], 0)) {
        return false;
    }
    // Must come before write_length, whose begin_object replaces the offset.
    entry(n[0], offset());
    if (!write_length(n[1])) {
        return false;
    }
    entry(n[1], offset());
    unmasked_.cursor += 2;
    return true;
}

bool RstPDFObject::write_masked_image(RstRoot* mask, RstRoot* image, const EntrySink& entry) {
    const char* where = "RstPDFObject::write_masked_image()";
    RstNodePtr pending_mask(mask);
    // Both readers are held from the start, so a failure with the picture also frees the mask.
    RstNodePtr pending_image(image);
    const int* n = take(masked_, where);
    // The mask is checked before the picture is written, so an unfit mask leaves no output behind.
    if (!n || !is_mask(mask, where) ||
        !write_image_object(pending_image.release(), n[0], n[1], n[2])) {
        return false;
    }
    entry(n[0], offset());
    if (!write_length(n[1])) {
        return false;
    }
    entry(n[1], offset());
    if (!write_image_object(pending_mask.release(), n[2], n[3], n[2])) {
        return false;
    }
    entry(n[2], offset());
    if (!write_length(n[3])) {
        return false;
    }
    entry(n[3], offset());
    masked_.cursor += 4;
    return true;
}

bool RstPDFObject::write_masked_color(RstRoot* mask, const EntrySink& entry) {
    const char* where = "RstPDFObject::write_masked_color()";
    RstNodePtr pending(mask);
    const int* n = take(colors_, where);
    // No picture is written for this kind: the stencil paints with the colour its visit put into
    // the contents stream.
    if (!n || !is_mask(mask, where) || !write_image_object(pending.release(), n[0], n[1], n[0])) {
        return false;
    }
    entry(n[0], offset());
    if (!write_length(n[1])) {
        return false;
    }
    entry(n[1], offset());
    colors_.cursor += 2;
    return true;
}

bool RstPDFObject::mrc_images_written() const {
    for (const Claims* c : {&unmasked_, &masked_, &colors_}) {
        // A page without claims answers true, as its empty lists match their cursors at 0.
        if (c->cursor != c->numbers.size()) {
            return false;
        }
    }
    return true;
}
