/*
 * Weaves several 8-bit single-sample planes of equal size into one raster with a sample per plane
 * at each pixel. create() checks the planes, and the constructor relies on those checks for its
 * sizes. read() gathers one line of each plane end to end in planes_line_, which initiate() must
 * have made, and then interleaves them. The planes have to stay on the same row, so reading,
 * skipping and resetting go to all of them together.
 */
#include "imaging/geometry/merge_8bit_planes.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

bool is_plane(const RstHeader& h) {
    return h.bits == 8 && h.samples == 1 && !h.has_colormap() && h.encoding_form == RST_FORM_RAW;
}

} // namespace

RstMerge8bitPlanes::RstMerge8bitPlanes(const std::vector<RstRoot*>& planes,
                                       const RstColorType* type)
    : RstCompose(planes), color_type_(type) {
    plane_width_ = RstHeader(*planes.front()).width;
    plane_count_ = int(planes.size());
    out_line_bytes_ = plane_width_ * plane_count_;
}

RstRoot* RstMerge8bitPlanes::create(const std::vector<RstRoot*>* planes, const RstColorType* type) {
    const char* where = "RstMerge8bitPlanes::create()";
    if (!planes || planes->empty() || !type) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstInputGuard guard(*planes);
    // A single plane is returned as it is, without the format checks and with the colour type
    // unused.
    if (planes->size() == 1) {
        RstRoot* only = planes->front();
        if (!only) {
            rst_report(RST_E_INVALID, where);
            return nullptr;
        }
        guard.disarm();
        return only;
    }
    if (!rst_is_reader(planes->front())) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    RstHeader first(*planes->front());
    if (!is_plane(first)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    for (size_t j = 1; j < planes->size(); ++j) {
        RstRoot* plane = (*planes)[j];
        if (!rst_is_reader(plane)) {
            rst_report(RST_E_NOMEM, where);
            return nullptr;
        }
        RstHeader h(*plane);
        if (!is_plane(h) || h.width != first.width || h.height != first.height) {
            rst_report(RST_E_HEADER, where);
            return nullptr;
        }
    }
    // Multiplied in 64 bits, since the constructor stores the line size in an int: three planes of
    // width 800000000 would need 2400000000 bytes and are refused.
    if (int64_t(first.width) * int64_t(planes->size()) > INT32_MAX) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstMerge8bitPlanes(*planes, type), guard);
}

void RstMerge8bitPlanes::header(RstHeader& header) const {
    inputs().front()->header(header);
    header.samples = plane_count_;
    header.color_type = color_type_;
}

bool RstMerge8bitPlanes::initiate() {
    planes_line_.reset(new (std::nothrow) uint8_t[size_t(std::max(out_line_bytes_, 1))]);
    if (!planes_line_) {
        rst_report(RST_E_NOMEM, "RstMerge8bitPlanes::initiate()");
        return false;
    }
    return true;
}

int RstMerge8bitPlanes::read(uint8_t* line) {
    const size_t width = size_t(plane_width_);
    const size_t count = size_t(plane_count_);
    for (size_t j = 0; j < count; ++j) {
        // A short line from any plane ends the output before anything is written to line.
        if (input_reader(j)->read(planes_line_.get() + j * width) != plane_width_) {
            return 0;
        }
    }
    // Gives the same bytes as the general loop would with count 3: pixel 2 goes to bytes 6, 7 and
    // 8.
    if (count == 3) {
        const uint8_t* p0 = planes_line_.get();
        const uint8_t* p1 = p0 + width;
        const uint8_t* p2 = p1 + width;
        for (size_t x = 0; x < width; ++x) {
            line[3 * x] = p0[x];
            line[3 * x + 1] = p1[x];
            line[3 * x + 2] = p2[x];
        }
        return out_line_bytes_;
    }
    for (size_t j = 0; j < count; ++j) {
        const uint8_t* plane = planes_line_.get() + j * width;
        for (size_t x = 0; x < width; ++x) {
            // With four planes, pixel 2 of plane 1 lands at 2 * 4 + 1 = 9.
            line[x * count + j] = plane[x];
        }
    }
    return out_line_bytes_;
}

uint32_t RstMerge8bitPlanes::skip(uint32_t n) {
    uint32_t count = 0;
    for (size_t j = 0; j < inputs().size(); ++j) {
        count = input_reader(j)->skip(n);
    }
    // The last plane's count stands for all, as create() admitted only planes whose headers give
    // equal heights.
    return count;
}

void RstMerge8bitPlanes::reset() {
    for (size_t j = 0; j < inputs().size(); ++j) {
        input_reader(j)->reset();
    }
}
