// The SANE source over a scripted backend that lies: parameters that do not
// agree, frames that end early, stall or fail. Every such page ends the
// transfer with a failure the application reports, and no page is handed
// out that is not whole; pages before the bad one still arrive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_sane/hostile_cases.h"
#include "platform/twain/dib.h"
#include "platform/twain/one_value.h"
#include "platform/twain/source_page.h"
#include "source_states_support.h"
#include "tests/support/allocation_cap.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/twain_batch.h"

// A hostile frame's claims never become memory: no allocation in this
// program may pass 256 MiB (far below what a line of 2^30 pixels or the
// 1 GiB frame cap would take); ASan fails the test at once if one does.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}

namespace {

#ifdef KV_FAKE_SANE

using fake_sane::Expected;
using fake_sane::HostileCase;
using fake_sane::kHostileCases;

// The SANE source over the scripted backend, its script and call log in a
// folder of their own.
struct ScriptedBackend {
    kv::test::TempDir dir{"kv-hostile"};
    kv::test::ScopedEnv env;
    std::string script = dir.path() + "/backend.script";
    std::string log = dir.path() + "/backend.log";

    ScriptedBackend() {
        env.set("KV_REGISTRY_DIR", dir.path());
        env.set("KV_SANE_LIBRARY", KV_FAKE_SANE);
        env.set("KV_FAKE_SANE_SCRIPT", script);
    }
    // The backend's script from the next sane_init, with an empty log.
    void Use(const std::vector<std::string>& lines) const {
        std::string text = "log " + log + "\n";
        for (const std::string& line : lines)
            text += line + "\n";
        kv::test::write_bytes(script, std::vector<uint8_t>(text.begin(), text.end()));
        kv::test::write_bytes(log, {});
    }
};

TEST(SaneHostileBackend, BadFramesFailTheTransferAndGoodPagesArriveWhole) {
    ScriptedBackend backend;
    const std::string& log = backend.log;
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        if (c.feeder)
            lines.push_back("feeder");
        lines.insert(lines.end(), c.frames.begin(), c.frames.end());
        backend.Use(lines);
        std::vector<kv::test::TwainCapSetting> caps = {
            {ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType},
            {CAP_FEEDERENABLED, TWTY_BOOL, c.feeder ? 1u : 0u},
        };
        kv::test::TwainBatchResult r = kv::test::RunTwainBatch(entry, caps);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(r.dibs.size(), c.pages);
        EXPECT_EQ(r.failure, c.fails ? TWCC_OPERATIONERROR : TWCC_SUCCESS);
        for (size_t p = 0; p < r.dibs.size(); ++p) {
            // Whole pages only: every row the backend sent, every pixel its own.
            const std::vector<uint8_t>& dib = r.dibs[p];
            ASSERT_GE(dib.size(), sizeof(kv::twain::BitmapInfoHeader));
            kv::twain::BitmapInfoHeader h{};
            std::memcpy(&h, dib.data(), sizeof h);
            EXPECT_EQ(h.biWidth, 100);
            EXPECT_EQ(h.biHeight, 50);
            const int bits = c.pixelType == TWPT_BW ? 1 : c.pixelType == TWPT_GRAY ? 8 : 24;
            EXPECT_EQ(h.biBitCount, bits);
            const size_t stride = kv::twain::DibStride(100, bits);
            const size_t palette = bits == 24 ? 0 : (size_t{1} << bits) * 4;
            ASSERT_EQ(dib.size(), 40 + palette + stride * 50);
            if (bits != 8)
                continue;
            const int seed = c.feeder ? static_cast<int>(p) + 1 : 0;
            size_t wrong = 0;
            for (int y = 0; y < 50; ++y) {
                const uint8_t* row = dib.data() + 40 + palette + (49 - y) * stride;
                for (int x = 0; x < 100; ++x)
                    wrong += row[x] != Expected(x, y, seed);
            }
            EXPECT_EQ(wrong, 0u) << "page " << p + 1;
        }
        // The backend is left as a frontend should leave it.
        const std::string calls = kv::test::read_text(log);
        EXPECT_NE(calls.find("close\nexit\n"), std::string::npos) << calls;
        if (c.fails) {
            EXPECT_NE(calls.find("cancel\n"), std::string::npos) << calls;
        }
    }
}

// A colour Letter page at 600 dpi, as the source asks for it: 5100 x 6600
// pixels, 96 MiB, more than a frame is given before its data comes whatever
// was asked for.
constexpr int kLetterWidth = 5100;
constexpr int kLetterLines = 6600;
const std::vector<kv::test::TwainCapSetting> kLetterAt600Dpi = {
    {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB},
    {ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER},
    {ICAP_XRESOLUTION, TWTY_FIX32, kv::twain::Fix32Bits(kv::twain::DpiToFix32(600))},
    {ICAP_YRESOLUTION, TWTY_FIX32, kv::twain::Fix32Bits(kv::twain::DpiToFix32(600))},
};

// Three such pages from the feeder arrive whole, every sample in its place;
// run alone, under a cap on allocations, by the test after it.
TEST(SaneLargePage, ThreeColourLetterPagesAt600DpiArriveWhole) {
    ScriptedBackend backend;
    std::vector<std::string> script = {"feeder"};
    for (int seed = 1; seed <= 3; ++seed)
        script.push_back("frame format=rgb depth=8 width=5100 bpl=15300 lines=6600 seed=" +
                         std::to_string(seed));
    backend.Use(script);
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    const size_t stride = kv::twain::DibStride(kLetterWidth, 24);
    // The backend's byte x of line y is Expected(x, y, seed), which depends
    // on y and the seed only through (y * 3 + seed * 31) & 255: the DIB's
    // row for each such value, bottom-up rows of blue, green and red.
    std::vector<std::vector<uint8_t>> rows(256, std::vector<uint8_t>(size_t(kLetterWidth) * 3));
    for (int k = 0; k < 256; ++k)
        for (int x = 0; x < kLetterWidth * 3; ++x)
            rows[size_t(k)][size_t(x / 3 * 3 + 2 - x % 3)] = uint8_t(Expected(x, 0, 0) + k);
    int seed = 0;
    std::vector<size_t> wrong;
    auto look = [&](const uint8_t* dib, size_t size) {
        ++seed;
        wrong.push_back(0);
        ASSERT_EQ(size, 40 + stride * kLetterLines);
        kv::twain::BitmapInfoHeader h{};
        std::memcpy(&h, dib, sizeof h);
        EXPECT_EQ(h.biWidth, kLetterWidth);
        EXPECT_EQ(h.biHeight, kLetterLines);
        EXPECT_EQ(h.biBitCount, 24);
        for (int y = 0; y < kLetterLines; ++y) {
            const std::vector<uint8_t>& want = rows[size_t((y * 3 + seed * 31) & 255)];
            const uint8_t* row = dib + 40 + size_t(kLetterLines - 1 - y) * stride;
            wrong.back() += std::memcmp(row, want.data(), want.size()) != 0;
        }
    };
    std::vector<kv::test::TwainCapSetting> caps = kLetterAt600Dpi;
    caps.push_back({CAP_FEEDERENABLED, TWTY_BOOL, 1});
    kv::test::TwainBatchResult r = kv::test::RunTwainBatch(entry, caps, 100, look);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.failure, TWCC_SUCCESS);
    EXPECT_EQ(r.pages, 3u);
    EXPECT_EQ(wrong, std::vector<size_t>(3, 0));
}

// The pages are held once: no buffer on their way from the backend to the
// DIB holds more than a small part of one (every allocation is capped at
// 16 MiB; a DIB's block is mapped for it, not allocated), and reading them
// raises the process's peak by one page, not by a second one for the frame
// or for the next page. What the program holds anyway is the peak of a
// child that reads no page.
TEST(SaneLargePage, ColourLetterPagesAt600DpiAreHeldOnce) {
    if (!kv::test::kCappedRunsHold) {
        GTEST_SKIP() << "no allocation cap nor a resident size of the program's own here";
    }
    const long page_kb = long(kv::twain::DibStride(kLetterWidth, 24)) * kLetterLines / 1024;
    const kv::test::CappedRun page =
        kv::test::run_capped_child("SaneLargePage.ThreeColourLetterPagesAt600DpiArriveWhole", 16);
    const kv::test::CappedRun none = kv::test::run_capped_child(
        "SaneHostileBackend.StandInLibraryMustBeNamedByAnAbsolutePath", 16);
    ASSERT_TRUE(page.passed) << page.output;
    ASSERT_TRUE(none.passed) << none.output;
    ASSERT_GT(none.peak_rss_kb, 0) << none.output;
    const long held_kb = page.peak_rss_kb - none.peak_rss_kb;
    EXPECT_GT(held_kb, page_kb) << page.output;
    EXPECT_LT(held_kb, page_kb + page_kb / 2) << page.output;
    std::printf("three pages of %ld kB read under a 16 MiB allocation cap: peak %ld kB, %ld kB "
                "above a run without them\n",
                page_kb, page.peak_rss_kb, held_kb);
}

// The stand-in is taken only from an absolute path: anything else opens no
// device at all rather than a library found through the search path.
TEST(SaneHostileBackend, StandInLibraryMustBeNamedByAnAbsolutePath) {
    kv::test::TempDir dir("kv-hostile");
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    for (const char* path : {"libkv_fake_sane.so", "./libkv_fake_sane.so", "/nonexistent/x.so"}) {
        SCOPED_TRACE(path);
        env.set("KV_SANE_LIBRARY", path);
        kv::test::TwainBatchResult r = kv::test::RunTwainBatch(entry);
        EXPECT_FALSE(r.opened);
        EXPECT_EQ(r.failure, TWCC_OPERATIONERROR);
    }
}

#else

TEST(SaneHostileBackend, NeedsSane) {
    GTEST_SKIP() << "built without SANE's headers: no SANE source to drive";
}

#endif

} // namespace
