/*
 * Gives tests two ways to decode a JPEG held in memory, plus tools to take such a stream apart and
 * alter it. The node route swaps the process's status handlers for recording ones, reads line by
 * line and puts the old handlers back. The engine route feeds the decoder through callbacks over a
 * byte vector with a read position. The stream tools walk segments by their length fields from
 * offset 2, just past SOI, and expect well-formed input whose lengths stay inside the buffer.
 */
#include "imaging/jpeg/tests/jpeg_read_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/color/ipp_primitives.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/read_jpeg.h"

namespace jpegread {

namespace {

struct Quiet : RstObserver {
    int notify(void*, int* code, const std::string&) override { return *code; }
};

// Keeps the first code at or below 0 and ignores later ones, so a follow-on failure cannot hide
// the original. Codes above 1 are collected in order, and 1 itself is neither.
struct FirstFailure : RstMessager {
    int first = 1;
    std::vector<int> warnings;
    void message(void*, int* code, const std::string&) override {
        if (*code <= 0 && first == 1) {
            first = *code;
        }
        if (*code > 1) {
            warnings.push_back(*code);
        }
    }
};

Decoded decode_through(const std::vector<uint8_t>& bytes, const RstReadJPEG23Option* option,
                       int max_lines, bool to_rgb) {
    Decoded out;
    // Both replace calls hand back the handler that was installed. The old pair is kept here, and
    // the same calls at the end return the temporary ones for deletion.
    RstObserver* old_observer = rst_status_context()->replace_observer(new Quiet);
    FirstFailure* messages = new FirstFailure;
    RstMessager* old_messager = rst_status_context()->replace_messager(messages);
    {
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        RstNodePtr node(RstReadJPEG23::create(&storage, nullptr, option));
        if (node && to_rgb) {
            // The colour node takes over the reader through release(), so node owns the whole
            // chain afterwards.
            node.reset(RstTransformColorTo::create(node.release(), rst_color_type_rgb()));
        }
        if (node) {
            out.made = true;
            RstHeader h(*node.get());
            out.width = h.width;
            out.height = h.height;
            out.samples = h.samples;
            out.color_type = h.color_type;
            RstRead* r = node.as<RstRead>();
            std::vector<uint8_t> line(size_t(r->line_bytes()) + 16);
            // Only width times samples bytes of each line are kept, so padding counted by
            // line_bytes() never enters pixels.
            const size_t row = size_t(h.width) * size_t(h.samples);
            // A negative max_lines, or one beyond the height, means the whole image; 0 reads
            // nothing.
            const int lines = max_lines >= 0 && max_lines < h.height ? max_lines : h.height;
            for (int y = 0; y < lines; ++y) {
                int n = r->read(line.data());
                while (out.warning_lines.size() < messages->warnings.size()) {
                    out.warnings.push_back(messages->warnings[out.warning_lines.size()]);
                    out.warning_lines.push_back(y);
                }
                // A reported failure drops the current line even if read() returned a positive
                // count. A failure already reported during creation thus leaves lines at 0.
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

} // namespace

Decoded decode(const std::vector<uint8_t>& bytes, const RstReadJPEG23Option* option,
               int max_lines) {
    return decode_through(bytes, option, max_lines, false);
}

Decoded decode_to_rgb(const std::vector<uint8_t>& bytes, const RstReadJPEG23Option* option,
                      int max_lines) {
    return decode_through(bytes, option, max_lines, true);
}

Decoded decode_with(const std::vector<uint8_t>& bytes, int scale, bool luminance_only) {
    RstReadJPEG23Option option;
    option.scale_denominator = scale;
    option.output_request = luminance_only ? rst_color_type_gray() : nullptr;
    return decode(bytes, &option);
}

std::vector<uint8_t> ycbcr_to_rgb(const std::vector<uint8_t>& ycc) {
    const size_t n = ycc.size() / 3;
    // The row conversion takes separate planes, so the samples are laid out as n of Y, n of Cb,
    // then n of Cr, and the whole buffer is converted as a single row. One or two bytes left over
    // after the last full pixel stay zero in the result.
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
    // Unequal sizes give -1, which no real difference can equal; two empty vectors give 0.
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

#include "imaging/jpeg/jpeg_decoder.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"

namespace jpegread {

// Bodies keep their two length bytes, so join() can write them back unchanged.
std::vector<Segment> split(const std::vector<uint8_t>& j) {
    std::vector<Segment> out;
    size_t p = 2;
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        uint8_t m = j[p + 1];
        if (m == 0xD9) {
            break;
        }
        size_t len = size_t(j[p + 2]) << 8 | j[p + 3];
        // A length counts its own two bytes but not the marker: with p = 2 and length 16 the
        // segment ends at 20. SOS instead runs to the last two bytes, taken to be EOI, so later
        // scans and any tables between them land in this one body. The loop then stops, as fewer
        // than four bytes remain.
        size_t end = m == 0xDA ? j.size() - 2 : p + 2 + len;
        out.push_back(
            Segment{m, std::vector<uint8_t>(j.begin() + long(p) + 2, j.begin() + long(end))});
        p = end;
    }
    return out;
}

std::vector<uint8_t> join(const std::vector<Segment>& segments) {
    std::vector<uint8_t> out{0xFF, 0xD8};
    for (const Segment& s : segments) {
        out.push_back(0xFF);
        out.push_back(s.marker);
        out.insert(out.end(), s.body.begin(), s.body.end());
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

int find(const std::vector<Segment>& segments, uint8_t marker) {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].marker == marker) {
            return int(i);
        }
    }
    return -1;
}

std::vector<uint8_t> body(const std::vector<uint8_t>& payload) {
    // The length includes itself, so a 12-byte payload gets 00 0E. The payload may have at most
    // 65533 bytes to fit the 16-bit field.
    size_t n = payload.size() + 2;
    std::vector<uint8_t> out{uint8_t(n >> 8), uint8_t(n)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Unlike split(), this finds every scan of a multi-scan stream, because it searches the
// entropy-coded data for the next marker instead of jumping to the end.
std::vector<Scan> scans(const std::vector<uint8_t>& j) {
    std::vector<Scan> out;
    size_t p = 2;
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        const uint8_t m = j[p + 1];
        if (m == 0xD9) {
            break;
        }
        const size_t end = p + 2 + (size_t(j[p + 2]) << 8 | j[p + 3]);
        if (m != 0xDA) {
            p = end;
            continue;
        }
        size_t q = end;
        // FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers, so both are passed
        // over. In 12 FF 00 FF D3 45 FF C4 the search stops at the FF before C4.
        while (q + 1 < j.size() &&
               !(j[q] == 0xFF && j[q + 1] != 0 && (j[q + 1] < 0xD0 || j[q + 1] > 0xD7))) {
            ++q;
        }
        out.push_back(Scan{p, q});
        p = q;
    }
    return out;
}

std::vector<uint8_t> insert(const std::vector<uint8_t>& jpeg, size_t at,
                            const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + long(at));
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}

std::vector<uint8_t> segment(uint8_t marker, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out{0xFF, marker};
    const std::vector<uint8_t> b = body(payload);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The caller must pass a stream that has an SOF0 or SOF2, since the position where the walk stops
// is returned either way.
size_t frame_at(const std::vector<uint8_t>& jpeg) {
    size_t p = 2;
    while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF && jpeg[p + 1] != 0xC0 && jpeg[p + 1] != 0xC2) {
        p += 2 + (size_t(jpeg[p + 2]) << 8 | jpeg[p + 3]);
    }
    return p;
}

std::vector<uint8_t> with_ids(std::vector<uint8_t> jpeg, const std::array<uint8_t, 3>& ids) {
    const size_t f = frame_at(jpeg);
    std::array<uint8_t, 3> old{};
    for (size_t i = 0; i < 3; ++i) {
        // Ten bytes precede the first identifier: marker 2, length 2, precision 1, height 2, width
        // 2, component count 1. Each component entry then takes 3 bytes. The old identifiers are
        // saved because the scans still refer to them.
        old[i] = jpeg[f + 10 + 3 * i];
        jpeg[f + 10 + 3 * i] = ids[i];
    }
    for (const Scan& s : scans(jpeg)) {
        const size_t ns = jpeg[s.marker + 4];
        for (size_t i = 0; i < ns; ++i) {
            uint8_t& cs = jpeg[s.marker + 5 + 2 * i];
            // The selector's index among the old identifiers picks the new one: with old 1, 2, 3
            // and new 82, 71, 66, selector 2 becomes 71. Each selector must name one of the
            // frame's three components.
            cs = ids[size_t(std::find(old.begin(), old.end(), cs) - old.begin())];
        }
    }
    return jpeg;
}

std::vector<uint8_t> adobe(uint8_t transform) {
    return segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
}

std::vector<uint8_t> encoded(int width, int height, int components, int kind, int quality) {
    jpegtest::EncodeParams p;
    p.width = width;
    p.height = height;
    p.components = components;
    p.kind = kind;
    p.quality = quality;
    p.rgb = 0;
    jpegtest::MemoryStream out;
    jpegtest::encode(p, jpegtest::make_page(width, height, components, 7), out);
    return out.bytes;
}

namespace {

// The user pointer behind the callbacks. It borrows the bytes, so they must outlive the engine,
// and engine is filled in after creation because hook() needs it.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
    RstJPEGEngine* engine = nullptr;
};

int mem_get(void* u) {
    Memory* m = static_cast<Memory*>(u);
    // The byte widens to int, so a data byte FF comes back as 255 and stays distinct from -1 at
    // the end.
    return m->pos < m->bytes->size() ? (*m->bytes)[m->pos++] : -1;
}
int32_t mem_read(void* u, void* buf, int32_t n) {
    Memory* m = static_cast<Memory*>(u);
    size_t left = m->bytes->size() - m->pos;
    // Near the end the read is short: with 10 bytes left, a request for 16 returns 10, and the
    // next returns 0.
    size_t take = size_t(n) < left ? size_t(n) : left;
    std::memcpy(buf, m->bytes->data() + m->pos, take);
    m->pos += take;
    return int32_t(take);
}
int32_t mem_tell(void* u) {
    return int32_t(static_cast<Memory*>(u)->pos);
}
int mem_seek(void* u, int32_t p) {
    Memory* m = static_cast<Memory*>(u);
    // Seeking to exactly the end is allowed; a refused seek leaves the position unchanged.
    if (p < 0 || size_t(p) > m->bytes->size()) {
        return -1;
    }
    m->pos = size_t(p);
    return 0;
}
int hook(void* u, int32_t n) {
    Memory* m = static_cast<Memory*>(u);
    return n == 0 ? rst_jpeg_dec_read_jfif(m->engine) : rst_jpeg_dec_read_g3fax(m->engine);
}

} // namespace

EngineRun run_engine(const std::vector<uint8_t>& bytes, int scale, bool luminance, int32_t accepted,
                     bool read_lines) {
    EngineRun run;
    Memory m{&bytes};
    RstJPEGEngineIO io{nullptr, nullptr, mem_tell, mem_seek, mem_get, mem_read};
    int status = 0;
    RstJPEGEngine* e = rst_jpeg_dec_create(&io, nullptr, hook, &m, nullptr, 99999, accepted,
                                           luminance, int32_t(bytes.size()), 0, scale, 0, &status);
    if (!e) {
        // Without an engine, start carries the creation status and the other fields keep their
        // defaults, so lines still reads 1.
        run.start = status;
        return run;
    }
    // Must be set before start, so that hook() has an engine if it is called from there on.
    m.engine = e;
    run.start = rst_jpeg_dec_start(e);
    run.width = rst_jpeg_dec_width(e);
    run.height = rst_jpeg_dec_height(e);
    run.output_kind = rst_jpeg_dec_output_color_kind(e);
    run.image_kind = rst_jpeg_dec_image_color_kind(e);
    run.output_bpp = rst_jpeg_dec_output_bpp(e);
    if (run.start == 1 && read_lines) {
        std::vector<uint8_t> line(size_t(run.width) * 3 + 16);
        for (int y = 0; y < run.height; ++y) {
            int r = rst_jpeg_dec_get_line(e, line.data());
            if (r != 1) {
                // Holds the failing result, while delivered counts only the lines before it: a
                // failure on the sixth line leaves delivered at 5.
                run.lines = r;
                break;
            }
            ++run.delivered;
        }
    }
    rst_jpeg_dec_destroy(e);
    return run;
}

std::vector<uint8_t> engine_lines(const std::vector<uint8_t>& bytes, int32_t lines_wanted) {
    Memory m{&bytes};
    RstJPEGEngineIO io{nullptr, nullptr, mem_tell, mem_seek, mem_get, mem_read};
    int status = 0;
    RstJPEGEngine* e = rst_jpeg_dec_create(&io, nullptr, hook, &m, nullptr, 99999, 0xFFFF, 0,
                                           int32_t(bytes.size()), 0, 1, lines_wanted, &status);
    if (!e) {
        return {};
    }
    m.engine = e;
    std::vector<uint8_t> pixels;
    if (rst_jpeg_dec_start(e) == 1) {
        const size_t line_bytes =
            size_t(rst_jpeg_dec_width(e)) * size_t(rst_jpeg_dec_output_bpp(e) / 8);
        std::vector<uint8_t> line(line_bytes + 16);
        for (int y = 0; y < rst_jpeg_dec_height(e); ++y) {
            if (rst_jpeg_dec_get_line(e, line.data()) != 1) {
                // Lines already gathered are discarded, so a partial image cannot pass for a
                // complete one. A failed creation or start gives the same empty result.
                pixels.clear();
                break;
            }
            pixels.insert(pixels.end(), line.begin(), line.begin() + std::ptrdiff_t(line_bytes));
        }
    }
    rst_jpeg_dec_destroy(e);
    return pixels;
}

} // namespace jpegread
