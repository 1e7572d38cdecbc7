#include "imaging/formats/read_imt_to_mrc_canvas.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/core/stream_bound.h"
#include "imaging/mrc/generate_constant_color_raster.h"

namespace {

using Record = RstReadIMSHeaderCore::Record;
using Rectangle = RstMRCCanvas::Rectangle;

constexpr const char* kConvert = "RstReadIMSToMRCCanvasCore::convert_to_canvas()";
constexpr const char* kObjectReader = "RstReadIMSToMRCCanvasCore::create_object_reader()";

bool fits_word(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// trunc(v + 0.5) of a matrix size, when v is finite and the result a word.
bool rounded_size(float v, bool absolute, int64_t& out) {
    if (!std::isfinite(v)) {
        return false;
    }
    const double rounded = std::trunc((absolute ? std::fabs(double(v)) : double(v)) + 0.5);
    if (rounded < double(INT32_MIN) || rounded > double(INT32_MAX)) {
        return false;
    }
    out = int64_t(rounded);
    return true;
}

// The record's place on the page: its offsets and extents, or for a record
// with a matrix, left Ctm_e, right trunc(Ctm_a + 0.5) + Ctm_e - 1, bottom
// Ctm_f - 1 and top Ctm_f - trunc(|Ctm_d| + 0.5). False for a matrix size
// that is no finite word, or an edge outside the page coordinates.
bool box_of(const Record& record, Rectangle& box) {
    const RstIMTObject& w = record.words;
    int64_t left, right, top, bottom;
    if (record.has_matrix) {
        int64_t width, height;
        if (!rounded_size(w.Ctm_a, false, width) || !rounded_size(w.Ctm_d, true, height)) {
            return false;
        }
        left = w.Ctm_e;
        right = width + w.Ctm_e - 1;
        bottom = int64_t(w.Ctm_f) - 1;
        top = int64_t(w.Ctm_f) - height;
    } else {
        left = w.X_offset;
        top = w.Y_offset;
        right = left + w.X_extent - 1;
        bottom = top + w.Y_extent - 1;
    }
    if (!fits_word(right) || !fits_word(bottom) || !fits_word(top)) {
        return false;
    }
    box = Rectangle{int32_t(left), int32_t(right), int32_t(top), int32_t(bottom)};
    return true;
}

// The Sep colour of a masked colour or colour rectangle: one sample or
// three by the record's colour type, 8 bits.
RstMRCCanvas::ConstantColor sep_color(const RstIMTObject& w) {
    const RstColorType* type = w.color_type();
    std::vector<uint8_t> samples;
    if (type->channels() == 1) {
        samples = {uint8_t(w.Sep[0])};
    } else {
        samples = {uint8_t(w.Sep[0]), uint8_t(w.Sep[1]), uint8_t(w.Sep[2])};
    }
    return RstMRCCanvas::ConstantColor(samples, type, 8);
}

// A masked colour's mask: the record's raster read as 1-bit gray reverse.
RstHeader mask_header(const Record& record) {
    return RstHeader(record.words.W, record.words.H, 1, 1, rst_color_type_gray_reverse(),
                     record.raster.encoding_form);
}

} // namespace

bool RstReadIMSToMRCCanvasCore::data_fits(InputStorage* data, const Record& record,
                                          const RstHeader& header, int64_t& stride) {
    const RstIMTObject& w = record.words;
    const int64_t begin = w.Data_offset;
    const int64_t length = w.NumBytes;
    // The data must lie within the stream: a PDF file that ends before an
    // object's data would otherwise be read past its end.
    if (!data || begin < 0 || length < 0 || begin + length > int64_t(data->size())) {
        return false;
    }
    stride = 0;
    if (header.encoding_form != RST_FORM_RAW) {
        return true;
    }
    const int64_t line = header.raw_line_bytes();
    stride = w.Row_bytes != 0 ? w.Row_bytes : line;
    // Rows shorter than a line, or fewer rows than the raster's height,
    // would have the reader hand out lines it never read.
    return line > 0 && stride >= line && stride * header.height <= length;
}

RstRoot* RstReadIMSToMRCCanvasCore::create_object_reader(InputStorage* data, const Record& record,
                                                         const RstHeader& header) {
    const RstIMTObject& w = record.words;
    const int form = header.encoding_form;
    if (form != RST_FORM_RAW && form != RST_ENCODE_MH && form != RST_ENCODE_MMR &&
        form != RST_ENCODE_JPEG) {
        return nullptr;
    }
    int64_t stride = 0;
    if (!data_fits(data, record, header, stride)) {
        rst_report(RST_E_HEADER, kObjectReader);
        return nullptr;
    }
    const int64_t begin = w.Data_offset;
    const int64_t length = w.NumBytes;
    // A window with its own position: the objects of one canvas share the
    // data stream, and each is read at its own pace.
    std::unique_ptr<InputStorage> window(
        new (std::nothrow) MoveInMoveOutBound(data, int(begin), int(begin + length)));
    if (!window) {
        rst_report(RST_E_NOMEM, kObjectReader);
        return nullptr;
    }
    RstRoot* reader =
        form == RST_FORM_RAW
            ? rst_create_object_reader_raw(window.get(), header, unsigned(stride), false, false)
            : rst_create_object_reader_code2(window.get(), header, int(length), false);
    if (reader) {
        window.release(); // the reader's now
    }
    return reader;
}

namespace {

// The canvas object of records[i], null with the status to report in
// `code`; null with RST_OK for a thumbnail, which is no page object. A mask
// takes the image record after it along: `i` moves on to that record.
RstMRCCanvas::MRCObject* object_of(InputStorage* data, const std::vector<Record>& records,
                                   size_t& i, size_t end, const Rectangle& box, int& code) {
    const Record& record = records[i];
    const RstIMTObject& w = record.words;
    code = RST_E_HEADER;
    RstMRCCanvas::MRCObject* object = nullptr;
    switch (w.Object_type) {
    case RST_IMS_IMAGE:
    case RST_IMS_BILEVEL_IMAGE: {
        RstNodePtr image(
            RstReadIMSToMRCCanvasCore::create_object_reader(data, record, record.raster));
        if (!image) {
            return nullptr;
        }
        object = RstMRCCanvas::UnmaskedImage::create(image.get(), box);
        if (object) {
            image.release(); // the object's now
        }
        break;
    }
    case RST_IMS_MASK: {
        // The image record must follow, before the page end.
        if (i + 1 >= end || records[i + 1].words.Object_type != RST_IMS_IMAGE ||
            !records[i + 1].words.readable()) {
            return nullptr;
        }
        const Record& next = records[++i];
        RstNodePtr mask(
            RstReadIMSToMRCCanvasCore::create_object_reader(data, record, record.raster));
        if (!mask) {
            return nullptr;
        }
        RstNodePtr image(RstReadIMSToMRCCanvasCore::create_object_reader(data, next, next.raster));
        if (!image) {
            return nullptr;
        }
        object = RstMRCCanvas::MaskedImage::create(image.get(), mask.get(), box);
        if (object) {
            image.release();
            mask.release();
        }
        break;
    }
    case RST_IMS_MASKED_COLOR: {
        RstNodePtr mask(
            RstReadIMSToMRCCanvasCore::create_object_reader(data, record, mask_header(record)));
        if (!mask) {
            return nullptr;
        }
        object = RstMRCCanvas::MaskedColor::create(sep_color(w), mask.get(), box);
        if (object) {
            mask.release();
        }
        break;
    }
    case RST_IMS_COLOR_RECT: {
        // A mask of all ones over the record's raster size.
        const uint8_t one = 1;
        RstNodePtr mask(RstGenerateConstantColorRaster(
            RstHeader(w.W, w.H, 1, 1, rst_color_type_gray_reverse()), &one));
        if (!mask) {
            code = RST_E_NOMEM;
            return nullptr;
        }
        object = RstMRCCanvas::MaskedColor::create(sep_color(w), mask.get(), box);
        if (object) {
            mask.release();
        }
        break;
    }
    case RST_IMS_THUMBNAIL:
        code = RST_OK;
        return nullptr;
    default:
        code = RST_E_OPTION;
        return nullptr;
    }
    code = object ? RST_OK : RST_E_NOMEM;
    return object;
}

// Hands the object to the canvas; false (the object released) without memory.
bool add_object(RstMRCCanvas& canvas, RstMRCCanvas::MRCObject* object) {
    const size_t before = canvas.objects.size();
    try {
        canvas.objects.push_back(object);
    } catch (const std::bad_alloc&) {
        RstMRCCanvas::MRCObject::release(object);
    }
    return canvas.objects.size() == before + 1;
}

} // namespace

RstMRCCanvas* RstReadIMSToMRCCanvasCore::convert_to_canvas(InputStorage* data,
                                                           const RstReadIMSHeaderCore* header) {
    auto fail = [](int code) -> RstMRCCanvas* {
        rst_report(code, kConvert);
        return nullptr;
    };
    if (!data || data->fail()) {
        return fail(RST_E_INVALID);
    }
    // Only a stream read to its counted page end is converted.
    if (!header || !header->complete() || header->records().size() < 2) {
        return fail(RST_E_HEADER);
    }
    const RstIMSHeader& h = header->header();
    if (h.X_dim <= 0 || h.Y_dim <= 0) {
        return fail(RST_E_HEADER);
    }
    std::unique_ptr<RstMRCCanvas> canvas(RstMRCCanvas::create(
        h.X_dim, h.Y_dim, RstMRCCanvas::ConstantColor({255}, rst_color_type_gray(), 8)));
    if (!canvas) {
        return nullptr;
    }
    const std::vector<Record>& records = header->records();
    const size_t end = records.size() - 1; // the page end
    size_t added = 0;
    for (size_t i = 0; i < end; ++i) {
        Rectangle box;
        if (!box_of(records[i], box) || !records[i].words.readable()) {
            return fail(RST_E_HEADER);
        }
        int code = RST_OK;
        RstMRCCanvas::MRCObject* object = object_of(data, records, i, end, box, code);
        if (!object && code == RST_OK) {
            continue; // a thumbnail
        }
        if (!object) {
            return fail(code);
        }
        if (!add_object(*canvas, object)) {
            return fail(RST_E_NOMEM);
        }
        ++added;
    }
    if (added > 0 && records.front().words.Object_type == RST_IMS_BILEVEL_IMAGE) {
        // A bilevel page: 1-bit white.
        if (records.front().words.Color_space == RST_IMS_GRAY_REVERSE_1) {
            canvas->set_background(
                RstMRCCanvas::ConstantColor({0}, rst_color_type_gray_reverse(), 1));
        } else {
            canvas->set_background(RstMRCCanvas::ConstantColor({1}, rst_color_type_gray(), 1));
        }
    }
    return canvas.release();
}

RstReadIMTHeader* RstReadIMTToMRCCanvas::private_header(InputStorage* records) {
    constexpr const char* kWhere = "RstReadIMTToMRCCanvas::private_header()";
    if (!records || records->fail()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    std::unique_ptr<RstReadIMTHeader> header(new (std::nothrow) RstReadIMTHeader(records));
    if (!header) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    const int status = header->status();
    if (status >= 1) {
        if (status > 1) {
            rst_report(status, kWhere);
        }
        return header.release();
    }
    header.reset();
    if (status != RST_E_FORMAT) {
        rst_report(status, kWhere);
    }
    return nullptr;
}

RstMRCCanvas* RstReadIMTToMRCCanvas::create(InputStorage* records, InputStorage* data,
                                            const RstReadIMSHeaderCore* header) {
    constexpr const char* kWhere = "RstReadIMTToMRCCanvas::create()";
    if (!records || records->fail() || !data || data->fail()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    std::unique_ptr<RstReadIMTHeader> own;
    if (!header) {
        own.reset(private_header(records));
        if (!own) {
            rst_report(RST_E_FORMAT, kWhere);
            return nullptr;
        }
        header = own.get();
    }
    return convert_to_canvas(data, header);
}
