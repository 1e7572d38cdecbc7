// An A4 MRC page at 300 dpi (2480 x 3508: a raw RGB background, its dark
// text strokes as a 1-bit mask, that mask as one masked colour) through the
// IMS streams, beside libjpeg-turbo's TurboJPEG and libtiff's Group 4 codec
// in the same process:
// - prepare and write: the modifier at quality 75 plus the IMS writer into
//   memory, against tjCompress2 4:2:2 quality 75 of the same pixels, the
//   mask through TIFFWriteEncodedStrip, and a copy of both outputs into one
//   buffer (what our writer's stream is); both sides are timed by this
//   thread's processor time;
// - read: the IMT canvas over the written stream (the records point into
//   it) with its JPEG decoded to RGB and its mask to packed lines, against
//   tjDecompress2 and TIFFReadEncodedStrip of the same bytes.
// Each prints its time ratio ours / peers (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <tiffio.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/rle_convert.h"
#include "imaging/formats/ims_header.h"
#include "imaging/formats/mrc_canvas_modifier_for_vmz.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"
#include "imaging/formats/write_ims.h"
#include "imaging/jpeg/read_jpeg.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/page_generator.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kMaskLine = (kWidth + 7) / 8;

using Canvas = RstMRCCanvas;

struct Page {
    std::vector<uint8_t> rgb = kv::test::make_letter_page(kWidth, kHeight, 3);
    std::vector<uint8_t> mask = std::vector<uint8_t>(size_t(kMaskLine) * kHeight, 0);

    Page() {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (rgb[(size_t(y) * kWidth + size_t(x)) * 3] < 96) {
                    mask[size_t(y) * kMaskLine + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                }
            }
        }
    }
};

const Page& page() {
    static const Page p;
    return p;
}

// The page as a canvas over the pixels in memory.
Canvas* make_canvas() {
    const Page& p = page();
    Canvas* c =
        Canvas::create(kWidth, kHeight, Canvas::ConstantColor({255}, rst_color_type_gray(), 8));
    c->objects.push_back(Canvas::UnmaskedImage::create(
        RstReadRawFromByteArray::create(p.rgb.data(),
                                        RstHeader(kWidth, kHeight, 8, 3, rst_color_type_rgb()),
                                        kWidth * 3, false, false),
        {0, kWidth - 1, 0, kHeight - 1}));
    c->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({200, 0, 0}, rst_color_type_rgb(), 8),
        RstReadRawFromByteArray::create(
            p.mask.data(), RstHeader(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse()),
            kMaskLine, false, false),
        {0, kWidth - 1, 0, kHeight - 1}));
    return c;
}

// Ours: modify and write into memory, which is the one buffer holding both
// objects' data (what the peers' copy makes); its bytes into `stream` when
// asked for, outside what is timed.
bool modify_and_write(std::vector<uint8_t>* stream) {
    Canvas* c = make_canvas();
    RstMRCCanvasModifierForVMZ modifier(75);
    RstHeader h;
    if (!modifier.modify(c, h)) {
        delete c;
        return false;
    }
    MemoryOutputStorage out;
    RstNodePtr writer(RstWriteIMS::create(c, &out, nullptr, 300, 300));
    auto* w = writer.as<RstWriteIMS>();
    const int written = w ? w->write() : 0;
    writer.reset();
    if (written <= 0 || out.size() != written) {
        return false;
    }
    if (!stream) {
        benchmark::DoNotOptimize(out.bytes()->chunk(0));
        return true;
    }
    std::unique_ptr<InputStorage> in(out.create_input_storage());
    stream->resize(size_t(in->size()));
    return in->read(stream->data(), int(stream->size())) == int(stream->size());
}

TIFF* open_g4(const std::string& path, const char* mode) {
    TIFF* t = TIFFOpen(path.c_str(), mode);
    if (t && mode[0] == 'w') {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    }
    return t;
}

// The written stream, its IMT records pointing into it, and the objects'
// data as the peers get it.
struct Fixture {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> records;
    std::vector<uint8_t> jpeg, mmr;
    std::string dir = kv::bench::tmpfs_dir("kv-ims");
    std::string g4_out = dir + "/g4_out.tif"; // the peer's coding
    std::string g4_in = dir + "/g4_in.tif";   // our MMR bytes as a strip
    std::string error;

    Fixture() {
        if (!modify_and_write(&stream)) {
            error = "the page could not be written";
            return;
        }
        RstIMSHeader h = RstIMSHeader::from_bytes(stream.data());
        h.Magic_Number = RST_IMT_MAGIC;
        records.resize(RstIMSHeader::kBytes);
        h.to_bytes(records.data());
        size_t at = RstIMSHeader::kBytes;
        int n = 0;
        while (rst_ims_word(stream.data() + at) != RST_IMS_PAGE_END) {
            RstIMTObject o;
            static_cast<RstIMSObject&>(o) = RstIMSObject::from_bytes(stream.data() + at);
            o.Data_offset = int32_t(at + RstIMSObject::kBytes);
            o.Ctm_a = float(o.X_extent);
            o.Ctm_d = -float(o.Y_extent);
            o.Ctm_e = o.X_offset;
            o.Ctm_f = o.Y_offset + o.Y_extent;
            const uint8_t* data = stream.data() + o.Data_offset;
            (o.Compression == RST_IMS_JPEG ? jpeg : mmr).assign(data, data + o.NumBytes);
            const size_t r = records.size();
            records.resize(r + RstIMTObject::kBytes);
            o.to_bytes(records.data() + r);
            at += RstIMSObject::kBytes + size_t(rst_ims_padded_size(o.NumBytes));
            ++n;
        }
        records.resize(records.size() + 8);
        rst_ims_put_word(records.data() + records.size() - 8, RST_IMS_PAGE_END);
        rst_ims_put_word(records.data() + records.size() - 4, uint32_t(n + 1));
        TIFF* t = open_g4(g4_in, "w");
        if (!t || n != 2 || jpeg.empty() || mmr.empty() ||
            TIFFWriteRawStrip(t, 0, mmr.data(), tmsize_t(mmr.size())) < 0) {
            error = "the stream's objects are not a JPEG and an MMR mask";
        }
        if (t) {
            TIFFClose(t);
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ModifyAndWriteIMS(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const Page& p = page();
    tjhandle tj = tjInitCompress();
    std::vector<uint8_t> work = p.mask; // libtiff may change its buffer
    // Theirs: the JPEG, the G4 mask, both outputs in one buffer.
    const auto theirs = [&] {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(tj, p.rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_422, 75,
                        TJFLAG_ACCURATEDCT) != 0) {
            return false;
        }
        TIFF* t = open_g4(f.g4_out, "w");
        std::memcpy(work.data(), p.mask.data(), p.mask.size());
        const bool ok = t && TIFFWriteEncodedStrip(t, 0, work.data(), tmsize_t(work.size())) >= 0;
        if (t) {
            TIFFClose(t);
        }
        // Both outputs in one buffer, as a stream holds them.
        std::vector<uint8_t> g4 = [&] {
            FILE* in = std::fopen(f.g4_out.c_str(), "rb");
            std::vector<uint8_t> v;
            if (in) {
                std::fseek(in, 0, SEEK_END);
                v.resize(size_t(std::ftell(in)));
                std::fseek(in, 0, SEEK_SET);
                v.resize(std::fread(v.data(), 1, v.size(), in));
                std::fclose(in);
            }
            return v;
        }();
        std::vector<uint8_t> both(size + g4.size());
        std::memcpy(both.data(), out, size);
        std::memcpy(both.data() + size, g4.data(), g4.size());
        benchmark::DoNotOptimize(both.data());
        tjFree(out);
        return ok;
    };
    kv::bench::run_rounds(state, "IMS prepare and write A4 q75",
                          kv::bench::cpu_timed([] { return modify_and_write(nullptr); }),
                          {{"TurboJPEG+libtiff", kv::bench::cpu_timed(theirs)}});
    tjDestroy(tj);
}

// Every line of a decoded node into `out`.
bool drain(RstRoot* node, std::vector<uint8_t>& out, int line_bytes) {
    RstNodePtr held(node);
    auto* r = held.as<RstRead>();
    if (!r) {
        return false;
    }
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    for (int y = 0; y < kHeight; ++y) {
        if (r->read(line.data()) <= 0) {
            return false;
        }
        std::memcpy(out.data() + size_t(y) * size_t(line_bytes), line.data(), size_t(line_bytes));
    }
    return true;
}

// Ours: the canvas from the IMT records over the stream, its JPEG decoded
// and turned to RGB by the colour dispatcher's node over the reader, its
// mask decoded to packed lines.
bool read_canvas(Fixture& f, std::vector<uint8_t>& rgb, std::vector<uint8_t>& bits) {
    ByteArrayInputStorage r(f.records.data(), int(f.records.size()));
    ByteArrayInputStorage d(f.stream.data(), int(f.stream.size()));
    std::unique_ptr<Canvas> c(RstReadIMTToMRCCanvas::create(&r, &d, nullptr));
    if (!c || c->objects.size() != 2) {
        return false;
    }
    auto* image = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[0]);
    auto* color = dynamic_cast<Canvas::MaskedColor*>(c->objects[1]);
    if (!image || !color) {
        return false;
    }
    // The JPEG object's bytes through the JPEG reader, as a PDF writer or
    // a viewer decodes them.
    RstNodePtr code(image->image());
    auto* cr = code.as<RstRead>();
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> chunk(size_t(cr->line_bytes()));
    for (int n; (n = cr->read(chunk.data())) > 0;) {
        jpeg.insert(jpeg.end(), chunk.begin(), chunk.begin() + n);
    }
    ByteArrayInputStorage js(jpeg.data(), int(jpeg.size()));
    const RstReadJPEG23Option option;
    RstRoot* reader = RstReadJPEG23::create(&js, nullptr, &option);
    RstNodePtr decoded(reader ? RstTransformColorTo::create(reader, rst_color_type_rgb())
                              : nullptr);
    auto* jr = decoded.as<RstRead>();
    if (!jr || jr->line_bytes() != kWidth * 3) {
        return false;
    }
    for (int y = 0; y < kHeight; ++y) {
        if (jr->read(rgb.data() + size_t(y) * kWidth * 3) <= 0) {
            return false;
        }
    }
    return drain(RstDecodeRLE::create(RstDecodeMMR::create(color->mask())), bits, kMaskLine);
}

void BM_ReadIMTCanvas(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3), bits(size_t(kMaskLine) * kHeight);
    tjhandle tj = tjInitDecompress();
    // Both sides must see the page before either is timed.
    if (!read_canvas(f, rgb, bits) || bits != page().mask) {
        state.SkipWithError("our canvas did not give the mask back");
        tjDestroy(tj);
        return;
    }
    kv::bench::run_paired(
        state, "IMT canvas read A4", "TurboJPEG+libtiff",
        [&] {
            const bool ok = read_canvas(f, rgb, bits);
            benchmark::DoNotOptimize(rgb.data());
            return ok;
        },
        [&] {
            const bool jpeg_ok =
                tjDecompress2(tj, f.jpeg.data(), (unsigned long)f.jpeg.size(), rgb.data(), kWidth,
                              0, kHeight, TJPF_RGB, TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) == 0;
            TIFF* t = open_g4(f.g4_in, "r");
            const bool ok =
                t && TIFFReadEncodedStrip(t, 0, bits.data(), tmsize_t(bits.size())) >= 0;
            if (t) {
                TIFFClose(t);
            }
            benchmark::DoNotOptimize(rgb.data());
            return jpeg_ok && ok;
        });
    tjDestroy(tj);
}

BENCHMARK(BM_ModifyAndWriteIMS)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReadIMTCanvas)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
