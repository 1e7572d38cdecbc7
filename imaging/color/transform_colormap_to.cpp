#include "imaging/color/transform_colormap_to.h"

#include <cstring>
#include <new>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

class ColormapLineReader : public RstRead {
public:
    ColormapLineReader(const RstColormap& map, const RstColorType* type)
        : header_(map.entries(), 1, map.bits(), map.components(), type),
          bytes_(map.values(), map.values() + map.byte_size()) {}
    void header(RstHeader& h) const override { h = header_; }
    int read(uint8_t* line) override {
        if (done_) {
            return 0;
        }
        done_ = true;
        std::memcpy(line, bytes_.data(), bytes_.size());
        return int(bytes_.size());
    }
    void reset() override { done_ = false; }
    int line_bytes() const override { return int(bytes_.size()); }

private:
    RstHeader header_;
    std::vector<uint8_t> bytes_;
    bool done_ = false;
};

} // namespace

RstRead* rst_read_colormap_line(const RstColormap& colormap, const RstColorType* type) {
    if (!colormap.values()) {
        rst_report(RST_E_NOMEM, "rst_read_colormap_line()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) ColormapLineReader(colormap, type));
    return rst_create_end<RstRead>(holder);
}

RstColormap* rst_drain_to_colormap(RstRoot* node) {
    RstNodePtr owner(node);
    auto* reader = dynamic_cast<RstRead*>(node);
    if (!reader) {
        return nullptr;
    }
    RstHeader h(*node);
    if (h.has_colormap() || h.height != 1) {
        rst_report(RST_E_HEADER, "rst_drain_to_colormap()");
        return nullptr;
    }
    auto* map = new (std::nothrow) RstColormap(h.bits, h.samples, h.width);
    if (!map || !map->values()) {
        delete map;
        rst_report(RST_E_NOMEM, "rst_drain_to_colormap()");
        return nullptr;
    }
    std::vector<uint8_t> line(size_t(reader->line_bytes()) + 1);
    int n = reader->read(line.data());
    if (n < map->byte_size()) {
        delete map;
        return nullptr;
    }
    std::memcpy(map->values(), line.data(), size_t(map->byte_size()));
    return map;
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
    RstRead* reader = rst_read_colormap_line(*h.colormap, h.color_type);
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
