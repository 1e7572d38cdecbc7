// T.85 coding of a 300 dpi letter page (2550 x 3300, 1 bit, text-like) beside
// jbigkit's T.85 library in the same process: our JBIG engine's encoder and
// decoder against jbg85_enc_* and jbg85_dec_*, with options 0 and TPBON, 128
// lines per stripe and the AT pixel kept in place (MX 0) on both sides, so
// that both code the same decisions. Both decoders read the stream jbigkit
// wrote. Each prints its time ratio ours / jbigkit (goal: 1.0 or less).
#include <benchmark/benchmark.h>

extern "C" {
#include <jbig85.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bilevel/jbig_engine.h"
#include "paired_timing.h"
#include "tests/support/imaging/jbig_bytes_input.h"
#include "tests/support/text_page.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kRowBytes = (kWidth + 7) / 8;

using Bytes = std::vector<uint8_t>;

struct Ours {
    std::unique_ptr<RstJBIGEngine> e = std::make_unique<RstJBIGEngine>();

    Bytes encode(const Bytes& page, uint8_t options) {
        Bytes out;
        out.reserve(page.size() / 4);
        rst_jbig_enc_init(e.get(), 0, 1, 4, sizeof(RstJBIGEngine));
        rst_jbig_enc_set_output(
            e.get(),
            [](RstJBIGEngine*, uint8_t b, void* u) { static_cast<Bytes*>(u)->push_back(b); }, &out);
        rst_jbig_set_size(e.get(), kWidth, kHeight);
        rst_jbig_set_options(e.get(), options);
        rst_jbig_enc_write_header(e.get());
        rst_jbig_enc_begin(e.get());
        for (int y = 0; y < kHeight; ++y) {
            rst_jbig_enc_put_line(e.get(), &page[size_t(y) * kRowBytes]);
        }
        rst_jbig_enc_end(e.get());
        return out;
    }

    Bytes decode(const Bytes& code) {
        kv::test::JbigBytesInput in{&code};
        Bytes page(size_t(kRowBytes) * kHeight);
        rst_jbig_dec_init(e.get(), 0, 1, 4, sizeof(RstJBIGEngine));
        in.attach(e.get());
        rst_jbig_dec_read_header(e.get());
        rst_jbig_dec_begin(e.get());
        for (int y = 0; y < kHeight; ++y) {
            rst_jbig_dec_get_line(e.get(), &page[size_t(y) * kRowBytes]);
        }
        rst_jbig_dec_end(e.get());
        return page;
    }
};

Bytes jbigkit_encode(const Bytes& page, int options) {
    Bytes out;
    out.reserve(page.size() / 4);
    jbg85_enc_state s;
    jbg85_enc_init(
        &s, kWidth, kHeight,
        [](unsigned char* start, size_t len, void* file) {
            auto* o = static_cast<Bytes*>(file);
            o->insert(o->end(), start, start + len);
        },
        &out);
    jbg85_enc_options(&s, options, 128, 0);
    auto* p = const_cast<unsigned char*>(page.data());
    for (int y = 0; y < kHeight; ++y) {
        jbg85_enc_lineout(&s, p + size_t(y) * kRowBytes,
                          y > 0 ? p + size_t(y - 1) * kRowBytes : nullptr,
                          y > 1 ? p + size_t(y - 2) * kRowBytes : nullptr);
    }
    return out;
}

Bytes jbigkit_decode(const Bytes& code) {
    Bytes page(size_t(kRowBytes) * kHeight);
    Bytes lines(size_t(kRowBytes) * 3);
    jbg85_dec_state s;
    jbg85_dec_init(
        &s, lines.data(), lines.size(),
        [](const jbg85_dec_state*, unsigned char* start, size_t len, unsigned long y, void* file) {
            std::memcpy(static_cast<uint8_t*>(file) + y * len, start, len);
            return 0;
        },
        page.data());
    size_t done = 0;
    jbg85_dec_in(&s, const_cast<unsigned char*>(code.data()), code.size(), &done);
    jbg85_dec_end(&s);
    return page;
}

// The page and both coders' streams of it, checked once: every decoder must
// give the page back from either stream before anything is timed.
struct Fixture {
    Bytes page = kv::test::make_bilevel_text_page(kWidth, kHeight);
    Ours ours;
    Bytes code, theirs;
    bool agree = false;

    explicit Fixture(uint8_t options)
        : code(ours.encode(page, options)), theirs(jbigkit_encode(page, options)) {
        // The streams are the same but for the zero bytes that end a
        // stripe's data, which ours drops (decoders read them back as
        // zeros).
        agree = ours.decode(code) == page && jbigkit_decode(code) == page &&
                ours.decode(theirs) == page && jbigkit_decode(theirs) == page;
    }
};

Fixture& fixture(uint8_t options) {
    static Fixture plain(0), tpbon(RST_JBIG_TPBON);
    return options == 0 ? plain : tpbon;
}

std::string case_name(const char* what, uint8_t options, const Fixture& f) {
    char text[96];
    std::snprintf(text, sizeof text, "T.85 %s 2550x3300 options 0x%02X (%zu code bytes)", what,
                  options, f.code.size());
    return text;
}

void BM_T85EncodePage(benchmark::State& state) {
    const uint8_t options = uint8_t(state.range(0));
    Fixture& f = fixture(options);
    if (!f.agree) {
        state.SkipWithError("a decoder did not give the page back");
        return;
    }
    kv::bench::run_paired(
        state, case_name("encode", options, f), "jbigkit",
        [&] {
            Bytes out = f.ours.encode(f.page, options);
            benchmark::DoNotOptimize(out.data());
            return !out.empty();
        },
        [&] {
            Bytes out = jbigkit_encode(f.page, options);
            benchmark::DoNotOptimize(out.data());
            return !out.empty();
        });
}

// Both decoders read the stream jbigkit wrote.
void BM_T85DecodePage(benchmark::State& state) {
    const uint8_t options = uint8_t(state.range(0));
    Fixture& f = fixture(options);
    if (!f.agree) {
        state.SkipWithError("a decoder did not give the page back");
        return;
    }
    kv::bench::run_paired(
        state, case_name("decode", options, f), "jbigkit",
        [&] {
            Bytes out = f.ours.decode(f.theirs);
            benchmark::DoNotOptimize(out.data());
            return out.size() == f.page.size();
        },
        [&] {
            Bytes out = jbigkit_decode(f.theirs);
            benchmark::DoNotOptimize(out.data());
            return out.size() == f.page.size();
        });
}

BENCHMARK(BM_T85EncodePage)
    ->Arg(0)
    ->Arg(RST_JBIG_TPBON)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_T85DecodePage)
    ->Arg(0)
    ->Arg(RST_JBIG_TPBON)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace

BENCHMARK_MAIN();
