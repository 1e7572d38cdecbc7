// The shared PNM, page, PSNR and environment helpers: what other tests take
// on trust.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/page_generator.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PnmSupport, EveryKindRoundTripsAndShortOrForeignFilesAreRefused) {
    for (char kind : {'4', '5', '6'}) {
        kv::test::Pnm p;
        p.kind = kind;
        // Width 13 is no multiple of 8, so a row of kind 4 ends in a partly used byte: 13 pixels
        // take 2 bytes there, 13 in kind 5 and 39 in kind 6.
        p.width = 13;
        p.height = 3;
        p.pixels.resize(size_t(p.row_bytes()) * p.height);
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            // 37 is odd, so the first 256 values all differ, and a shifted or lost byte would
            // show.
            p.pixels[i] = uint8_t(i * 37);
        }
        std::vector<uint8_t> bytes = kv::test::pnm_bytes(p);
        kv::test::Pnm back;
        ASSERT_TRUE(kv::test::parse_pnm(bytes, back)) << kind;
        EXPECT_EQ(back.kind, kind);
        EXPECT_EQ(back.width, 13);
        EXPECT_EQ(back.pixels, p.pixels);
        bytes.pop_back();
        EXPECT_FALSE(kv::test::parse_pnm(bytes, back)) << "short raster, kind " << kind;
    }
    kv::test::Pnm p;
    // A maxval above 255 means two bytes a sample, so this raster is complete for its one pixel:
    // the depth is what gets it refused, not a short file.
    const std::string sixteen_bit = "P5\n1 1\n65535\n\x01\x02";
    EXPECT_FALSE(kv::test::parse_pnm({sixteen_bit.begin(), sixteen_bit.end()}, p));
    const std::string commented = "P5\n# scanner\n2 1\n255\nab";
    ASSERT_TRUE(kv::test::parse_pnm({commented.begin(), commented.end()}, p));
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{'a', 'b'}));
}

TEST(PageSupport, PagesAreDeterministicAndPsnrMeasuresTheirDifference) {
    std::vector<uint8_t> a = kv::test::make_page(64, 48, 3, 7);
    EXPECT_EQ(a, kv::test::make_page(64, 48, 3, 7));
    EXPECT_EQ(a.size(), 64u * 48u * 3u);
    EXPECT_EQ(kv::test::psnr(a, a), 99);
    std::vector<uint8_t> b = a;
    for (uint8_t& v : b) {
        // Flipping the lowest bit moves a sample by exactly 1 and cannot wrap: 0 becomes 1 and 255
        // becomes 254.
        v = uint8_t(v ^ 1);
    }
    // The mean squared error is 1, so the ratio is 10 * log10(255 * 255) = 48.13 dB.
    EXPECT_NEAR(kv::test::psnr(a, b), 48.13, 0.01); // every sample off by one
    EXPECT_EQ(kv::test::psnr(a, {}), 0);
}

TEST(EnvSupport, VariablesComeBackAsTheyWere) {
    ::setenv("KV_TEST_SUPPORT_A", "before", 1);
    ::unsetenv("KV_TEST_SUPPORT_B");
    {
        kv::test::ScopedEnv env;
        env.set("KV_TEST_SUPPORT_A", "during");
        env.set("KV_TEST_SUPPORT_B", "new");
        // Setting B twice must not make "new" the value to go back to: B was unset before the
        // scope, and unset is what has to return.
        env.set("KV_TEST_SUPPORT_B", "newer");
        EXPECT_STREQ(std::getenv("KV_TEST_SUPPORT_A"), "during");
    }
    EXPECT_STREQ(std::getenv("KV_TEST_SUPPORT_A"), "before");
    EXPECT_EQ(std::getenv("KV_TEST_SUPPORT_B"), nullptr);
    ::unsetenv("KV_TEST_SUPPORT_A");
}

TEST(RunSupport, FiltersReadAndWriteFiles) {
    kv::test::TempDir dir;
    // The length of 14 is given because a plain literal would end at the nul, after 4 characters.
    kv::test::write_text(dir.file("in"), std::string("line\0with nul\n", 14));
    EXPECT_EQ(kv::test::run_with_files({"cat"}, dir.file("in"), dir.file("out")), 0);
    EXPECT_EQ(kv::test::read_text(dir.file("out")), std::string("line\0with nul\n", 14));
    EXPECT_EQ(
        kv::test::run_with_files({"sh", "-c", "echo oops >&2; exit 3"}, "", "", dir.file("err")),
        3);
    EXPECT_EQ(kv::test::read_text(dir.file("err")), "oops\n");
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one.
    EXPECT_EQ(kv::test::run_with_files({"/nonexistent/tool"}), -1);
}

} // namespace
