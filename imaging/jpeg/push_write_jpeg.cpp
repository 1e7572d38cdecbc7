/*
 * Sets up JPEG encoding of raster lines into an output storage. create() checks the storage, the
 * header and the option in that order before any writer is built. The raster description and the
 * option are merged into one header record, which begin_instance() hands to the line encoder;
 * make_instance() creates that encoder with an application segment and an RGB conversion chosen
 * from the colour types. If the record could not be made, initiate() refuses to start.
 */
#include "imaging/jpeg/push_write_jpeg.h"

#include <new>

#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_write_checks.h"

RstWriteJPEGTamvirHeader::RstWriteJPEGTamvirHeader(const RstHeader& header,
                                                   const RstWriteJPEGOption& option)
    : RstWriteTamvirHeaderBase(header), option_(option) {
    // Must run after the member initialisers, since init() reads the resolution, quality, sampling
    // and tables from option_.
    init();
}

void RstWriteJPEGTamvirHeader::init() {
    if (!tamvir() || !tamvir()->valid()) {
        rst_report(RST_E_NOMEM, "RstWriteJPEGTamvirHeader::init()");
        return;
    }
    RstJPEGEncodeHeaderRecord* r = new (std::nothrow) RstJPEGEncodeHeaderRecord{};
    if (!r) {
        rst_report(RST_E_NOMEM, "RstWriteJPEGTamvirHeader::init()");
        return;
    }
    // From here data() is non-null. The returns above leave it null, which is how initiate()
    // learns that construction failed.
    record_ = RstCountedPtr<RstJPEGEncodeHeaderRecord>(r);
    const RstTamvirDescription& d = tamvir()->description();
    r->width = d.width;
    r->height = d.height;
    r->format = d.format;
    r->flags = d.flags;
    r->x_resolution = option_.x_resolution;
    r->y_resolution = option_.y_resolution;
    r->quality_code = -option_.quality;
    rst_jpeg_sampling_divisors(option_.sampling, r->divisors);
    // The base tables come from this writer's own table set; a slot it does
    // not fill takes the standard table, not what another writer left.
    const RstJPEGTableSet* set = option_.tables.get();
    // Slot 0 of the set serves luminance and slot 1 chrominance. A set with one table fills only
    // the luminance base, and a null slot is passed over in the same way.
    if (set && set->qtables.size() >= 1) {
        const RstJPEGQTable* lum = set->qtables[0].get();
        const RstJPEGQTable* chrom = set->qtables.size() >= 2 ? set->qtables[1].get() : nullptr;
        if (lum && lum->values()) {
            for (int i = 0; i < 64; ++i) {
                luminance_[i] = static_cast<int32_t>(lum->values()[i]);
            }
            // The record points into this object's own array instead of holding the values, so the
            // object must stay at its address and outlive every use of the record.
            r->base_luminance = luminance_;
        }
        if (chrom && chrom->values()) {
            for (int i = 0; i < 64; ++i) {
                chrominance_[i] = static_cast<int32_t>(chrom->values()[i]);
            }
            r->base_chrominance = chrominance_;
        }
    }
}

RstPushWriteJPEGTamvir::RstPushWriteJPEGTamvir(OutputStorage* storage, const RstHeader& header,
                                               int bit_reverse, const RstWriteJPEGOption& option)
    : RstPushWriteTamvir(storage, header, bit_reverse), option_(option),
      tamvir_header_(header, option) {}

void RstPushWriteJPEGTamvir::header(RstHeader& header) const {
    header = header_;
    header.encoding_form = RST_ENCODE_JPEG;
}

bool RstPushWriteJPEGTamvir::initiate() {
    // Without its header record the codec has nothing to begin with; the
    // record's construction has reported why.
    return tamvir_header_.data() && RstPushWriteTamvir::initiate();
}

int RstPushWriteJPEGTamvir::begin_instance() {
    return instance()->begin(instance(), tamvir_header_.data());
}

// Works from the colour types alone, and a missing header colour type gives no segment. An RGB
// header with a YCbCr write type yields JFIF with *rgb_conversion set to 1; the same header
// without a write type yields no segment and 0.
int32_t RstPushWriteJPEG::marker_kind(const RstHeader& header, const RstWriteJPEGOption& option,
                                      int* rgb_conversion) {
    *rgb_conversion = 0;
    const RstColorType* c = header.color_type;
    if (!option.application_segment || !c) {
        return RST_JPEG_MARKER_NONE;
    }
    if (c->is_lab() || c->is_lstar()) {
        return RST_JPEG_MARKER_G3FAX;
    }
    if (c->is_gray() || c->is_ycbcr()) {
        return RST_JPEG_MARKER_JFIF;
    }
    if (c->is_rgb() && option.write_color_type && option.write_color_type->is_ycbcr()) {
        *rgb_conversion = 1;
        return RST_JPEG_MARKER_JFIF;
    }
    return RST_JPEG_MARKER_NONE;
}

RstInstanceTamvir* RstPushWriteJPEG::make_instance() {
    int rgb = 0;
    int32_t kind = marker_kind(header_, option_, &rgb);
    // The matrix request replaces the conversion marker_kind() chose but leaves the segment kind
    // as it was. It applies just to three-sample RGB input; otherwise the earlier choice stands.
    if (option_.rgb_conversion == RST_JPEG_RGB_MATRIX12 && header_.samples == 3 &&
        header_.color_type && header_.color_type->is_rgb()) {
        rgb = RST_JPEG_RGB_MATRIX12;
    }
    return rst_jpeg_line_encoder_create(stream(), nullptr, kind, 0, option_.chroma_filter, rgb);
}

RstPushWriteJPEG* RstPushWriteJPEG::create(OutputStorage* storage, const RstHeader* header,
                                           const RstWriteJPEGOption* option, int bit_reverse) {
    const char* where = "RstPushWriteJPEG::create()";
    if (!storage || storage->fail() || !header) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (!rst_jpeg_codable_header(*header)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The option is copied, so the check below and the writer both work on the same values,
    // whether they came from the caller or from the default.
    RstWriteJPEGOption o = option ? *option : rst_jpeg_default_write_option();
    if (!rst_jpeg_codable_option(o)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstPushWritePtr holder(new (std::nothrow) RstPushWriteJPEG(storage, *header, bit_reverse, o));
    return rst_create_end<RstPushWriteJPEG>(holder);
}
