#include "imaging/color/transform_colormap_to.h"

#include <memory>
#include <new>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/core/write_raw.h"

RstColormap* rst_drain_to_colormap(RstRoot* node) {
    RstNodePtr owner(node);
    RstHeader h(*node);
    if (h.has_colormap() || h.height != 1) {
        rst_report(RST_E_HEADER, "rst_drain_to_colormap()");
        return nullptr;
    }
    std::unique_ptr<RstColormap> map(new (std::nothrow) RstColormap(h.bits, h.samples, h.width));
    if (!map || !map->values()) {
        rst_report(RST_E_NOMEM, "rst_drain_to_colormap()");
        return nullptr;
    }
    const int size = map->byte_size();
    RstWriteMemory* writer = RstWriteMemory::create(owner.get(), map->values(), size, size);
    if (!writer) {
        return nullptr;
    }
    owner.release();
    RstNodePtr writer_owner(writer);
    if (rst_drive_writer(*writer) != 1) {
        return nullptr;
    }
    return map.release();
}

RstTransformColormapTo* RstTransformColormapTo::create(RstRoot* input, const RstColorType* target,
                                                       const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (!input || !RstHeader(*input).has_colormap()) {
        rst_report(RST_E_INVALID, "RstTransformColormapTo::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstTransformColormapTo(input, target, lab), guard);
}

bool RstTransformColormapTo::initiate() {
    RstHeader h(*input());
    if (!h.has_colormap()) {
        rst_report(RST_E_NOMEM, "RstTransformColormapTo::initiate()");
        return false;
    }
    RstRoot* reader = RstReadColormap::create(h);
    if (!reader) {
        return false;
    }
    // The reader is ours until a conversion takes it (also when a report
    // throws on the way).
    RstNodePtr reader_owner(reader);
    RstRoot* conv = RstTransformColorTo::create(reader, color_type_, lab_encoding_);
    if (!conv) {
        return false;
    }
    reader_owner.release();
    converted_colormap_ = RstCountedPtr<RstColormap>(rst_drain_to_colormap(conv));
    if (!converted_colormap_) {
        rst_report(RST_E_NOMEM, "RstTransformColormapTo::initiate()");
        return false;
    }
    return true;
}

void RstTransformColormapTo::header(RstHeader& header) const {
    input()->header(header);
    header.colormap = converted_colormap_;
    header.color_type = color_type_;
}
