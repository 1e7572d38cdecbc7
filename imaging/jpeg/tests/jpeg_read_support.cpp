#include "imaging/jpeg/tests/jpeg_read_support.h"

#include <cstdlib>

#include "imaging/color/ipp_primitives.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/read_jpeg.h"

namespace jpegread {

namespace {

struct Quiet : RstObserver {
    int notify(void*, int* code, const std::string&) override { return *code; }
};

struct FirstFailure : RstMessager {
    int first = 1;
    void message(void*, int* code, const std::string&) override {
        if (*code <= 0 && first == 1) {
            first = *code;
        }
    }
};

} // namespace

Decoded decode(const std::vector<uint8_t>& bytes, const RstReadJPEG23Option* option) {
    Decoded out;
    RstObserver* old_observer = rst_status_context()->replace_observer(new Quiet);
    FirstFailure* messages = new FirstFailure;
    RstMessager* old_messager = rst_status_context()->replace_messager(messages);
    {
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        RstNodePtr node(RstReadJPEG23::create(&storage, nullptr, option));
        if (node) {
            out.made = true;
            RstHeader h(*node.get());
            out.width = h.width;
            out.height = h.height;
            out.samples = h.samples;
            out.color_type = h.color_type;
            RstRead* r = node.as<RstRead>();
            std::vector<uint8_t> line(size_t(r->line_bytes()) + 16);
            const size_t row = size_t(h.width) * size_t(h.samples);
            for (int y = 0; y < h.height; ++y) {
                int n = r->read(line.data());
                if (n <= 0 || messages->first != 1) {
                    break;
                }
                out.pixels.insert(out.pixels.end(), line.begin(), line.begin() + long(row));
                ++out.lines;
            }
        }
    }
    out.failure = messages->first;
    delete rst_status_context()->replace_observer(old_observer);
    delete rst_status_context()->replace_messager(old_messager);
    return out;
}

Decoded decode_with(const std::vector<uint8_t>& bytes, int scale, bool luminance_only) {
    RstReadJPEG23Option option;
    option.scale_denominator = scale;
    option.output_request = luminance_only ? rst_color_type_gray() : nullptr;
    return decode(bytes, &option);
}

std::vector<uint8_t> ycbcr_to_rgb(const std::vector<uint8_t>& ycc) {
    const size_t n = ycc.size() / 3;
    std::vector<uint8_t> planes(ycc.size()), rgb(ycc.size());
    for (size_t i = 0; i < n; ++i) {
        planes[i] = ycc[3 * i];
        planes[n + i] = ycc[3 * i + 1];
        planes[2 * n + i] = ycc[3 * i + 2];
    }
    const uint8_t* p[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
    rst_ipp_ycbcr_to_rgb_row(p, 0, rgb.data(), 0, int(n));
    return rgb;
}

std::vector<uint8_t> channel0(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out(pixels.size() / 3);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = pixels[3 * i];
    }
    return out;
}

int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = std::abs(int(a[i]) - int(b[i]));
        m = d > m ? d : m;
    }
    return m;
}

} // namespace jpegread
