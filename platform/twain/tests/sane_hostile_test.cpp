// The SANE source over a scripted backend that lies: parameters that do not
// agree, frames that end early, stall or fail. Every such page ends the
// transfer with a failure the application reports, and no page is handed
// out that is not whole; pages before the bad one still arrive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_sane/hostile_cases.h"
#include "platform/twain/dib.h"
#include "source_states_support.h"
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

TEST(SaneHostileBackend, BadFramesFailTheTransferAndGoodPagesArriveWhole) {
    kv::test::TempDir dir("kv-hostile");
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    env.set("KV_SANE_LIBRARY", KV_FAKE_SANE);
    const std::string script = dir.path() + "/backend.script";
    const std::string log = dir.path() + "/backend.log";
    env.set("KV_FAKE_SANE_SCRIPT", script);
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.what);
        std::string text = "log " + log + "\n" + (c.feeder ? "feeder\n" : "");
        for (const std::string& line : c.frames)
            text += line + "\n";
        kv::test::write_bytes(script, std::vector<uint8_t>(text.begin(), text.end()));
        kv::test::write_bytes(log, {});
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
