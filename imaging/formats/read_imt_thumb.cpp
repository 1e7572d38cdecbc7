/*
 * Finds the first thumbnail among the records already read and opens a raw or a coded reader on
 * its data. create() checks both streams and, when the caller brings no header, reads one from the
 * record stream for the length of the call.
 */
#include "imaging/formats/read_imt_thumb.h"

#include <memory>

#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"

RstRoot* RstReadIMSThumbCore::create_thumbnail_reader(InputStorage* data,
                                                      const RstReadIMSHeaderCore* header) {
    constexpr const char* kWhere = "RstReadIMSThumbCore::create_thumbnail_reader()";
    if (!header) {
        return nullptr;
    }
    const RstReadIMSHeaderCore::Record* thumb = nullptr;
    for (const RstReadIMSHeaderCore::Record& r : header->records()) {
        if (r.words.Object_type == RST_IMS_THUMBNAIL) {
            thumb = &r;
            break;
        }
    }
    if (!thumb) {
        return nullptr;
    }
    const RstIMTObject& w = thumb->words;
    const RstHeader& raster = thumb->raster;
    // Records that broke the validity rules stay in the list, so the thumbnail has to be tested
    // before use.
    if (!w.readable()) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    const int form = raster.encoding_form;
    if (form != RST_FORM_RAW && form != RST_ENCODE_MH && form != RST_ENCODE_MMR &&
        form != RST_ENCODE_JPEG) {
        return nullptr;
    }
    int64_t stride = 0;
    // Also sets the stride for raw data: Row_bytes, or the raster's line size when that is 0. With
    // Row_bytes 128 and height 100, NumBytes must be at least 12800.
    if (!data || data->fail() ||
        !RstReadIMSToMRCCanvasCore::data_fits(data, *thumb, raster, stride)) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    const int begin = w.Data_offset;
    // No bounded window is made here, unlike in create_object_reader(), so the reader starts from
    // the position of the shared stream itself.
    if (data->seek_from_begin(begin) != begin) {
        rst_report(RST_E_IO, kWhere);
        return nullptr;
    }
    if (form == RST_FORM_RAW) {
        return RstReadRaw::create(data, raster, unsigned(stride), false, false);
    }
    return RstReadCode::create(data, raster, w.NumBytes, false);
}

RstRoot* RstReadIMTThumb::create(InputStorage* records, InputStorage* data,
                                 const RstReadIMSHeaderCore* header) {
    constexpr const char* kWhere = "RstReadIMTThumb::create()";
    if (!records || records->fail() || !data || data->fail()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    std::unique_ptr<RstReadIMTHeader> own;
    // The record stream must be usable even when a header is given, though it is then not read.
    if (!header) {
        own.reset(RstReadIMTToMRCCanvas::private_header(records));
        if (!own) {
            rst_report(RST_E_FORMAT, kWhere);
            return nullptr;
        }
        header = own.get();
    }
    return create_thumbnail_reader(data, header);
}
