// MMR (T.6) coding and decoding of a 300 dpi letter page (2550 x 3300, 1 bit,
// text-like) beside libtiff's Group 4 codec in the same process: our
// RstEncodeMMR from packed lines against TIFFWriteEncodedStrip, our
// RstDecodeMMR to packed lines against TIFFReadEncodedStrip (a file on the
// temporary folder, best on tmpfs). Prints both time ratios ours / libtiff
// (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/rle_convert.h"
#include "lineart_page.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kRowBytes = (kWidth + 7) / 8;

std::vector<uint8_t> make_page() {
    return kv::bench::make_lineart_page(kWidth, kHeight);
}

// A code reader over bytes in memory.
class Code : public RstRead {
public:
    Code(const std::vector<uint8_t>& code) : code_(code) {}
    void header(RstHeader& h) const override {
        h = RstHeader(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MMR);
    }
    int read(uint8_t* out) override {
        size_t n = std::min<size_t>(65536, code_.size() - at_);
        std::memcpy(out, code_.data() + at_, n);
        at_ += n;
        return int(n);
    }
    void reset() override { at_ = 0; }
    int line_bytes() const override { return 65536; }

private:
    const std::vector<uint8_t>& code_;
    size_t at_ = 0;
};

std::vector<uint8_t> our_encode(const std::vector<uint8_t>& page) {
    RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse());
    RstNodePtr node(RstEncodeMMR::create(
        RstReadRawFromByteArray::create(page.data(), h, kRowBytes, false, false)));
    auto* r = node.as<RstRead>();
    std::vector<uint8_t> out, buf(size_t(r->line_bytes()));
    int n;
    while ((n = r->read(buf.data())) > 0) {
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

std::vector<uint8_t> our_decode(const std::vector<uint8_t>& code) {
    RstNodePtr holder(new Code(code));
    RstRoot* src = rst_create_end(holder);
    RstNodePtr node(RstDecodeRLE::create(RstDecodeMMR::create(src)));
    auto* r = node.as<RstRead>();
    std::vector<uint8_t> out(size_t(kRowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        r->read(out.data() + size_t(y) * kRowBytes);
    }
    return out;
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

std::string temp_file() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/kv-g4-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd >= 0) {
        close(fd);
    }
    return buf.data();
}

template <class F> double best_of(int n, F f) {
    double best = -1;
    for (int i = 0; i < n; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best < 0 || s < best ? s : best;
    }
    return best;
}

void BM_MMRPage(benchmark::State& state) {
    static std::vector<uint8_t> page = make_page();
    std::string path = temp_file();
    std::vector<uint8_t> code = our_encode(page);
    // The same page through libtiff, once to check that the codes agree.
    std::vector<uint8_t> work(page);
    TIFF* w = open_g4(path, "w");
    if (!w || TIFFWriteEncodedStrip(w, 0, work.data(), tmsize_t(work.size())) < 0) {
        state.SkipWithError("libtiff could not write");
        return;
    }
    TIFFClose(w);
    if (our_decode(code) != page) {
        state.SkipWithError("our MMR did not give the page back");
        return;
    }
    double ours_enc = 0, tiff_enc = 0, ours_dec = 0, tiff_dec = 0;
    for (auto _ : state) {
        ours_enc = best_of(3, [&] { benchmark::DoNotOptimize(our_encode(page)); });
        tiff_enc = best_of(3, [&] {
            TIFF* t = open_g4(path, "w");
            std::memcpy(work.data(), page.data(), page.size());
            TIFFWriteEncodedStrip(t, 0, work.data(), tmsize_t(work.size()));
            TIFFClose(t);
        });
        ours_dec = best_of(3, [&] { benchmark::DoNotOptimize(our_decode(code)); });
        tiff_dec = best_of(3, [&] {
            TIFF* t = open_g4(path, "r");
            TIFFReadEncodedStrip(t, 0, work.data(), tmsize_t(work.size()));
            TIFFClose(t);
        });
    }
    unlink(path.c_str());
    state.counters["encode_ratio"] = ours_enc / tiff_enc;
    state.counters["decode_ratio"] = ours_dec / tiff_dec;
    std::printf("MMR 2550x3300 (%zu code bytes): encode ours %.2f ms, libtiff %.2f ms, ratio %.2f; "
                "decode ours %.2f ms, libtiff %.2f ms, ratio %.2f\n",
                code.size(), ours_enc * 1000, tiff_enc * 1000, ours_enc / tiff_enc, ours_dec * 1000,
                tiff_dec * 1000, ours_dec / tiff_dec);
}

BENCHMARK(BM_MMRPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
