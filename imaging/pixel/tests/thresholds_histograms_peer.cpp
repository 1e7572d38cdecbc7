// Binarisation against numpy.packbits and histograms against ImageMagick's
// histogram of each separated channel.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/histogram.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

// The same pages go through the project's nodes and through an outside tool, and the two results
// must be equal: packed bits against numpy, channel counts against ImageMagick. When the tool is
// missing the test is skipped instead of failing.
TEST(ThresholdPeer, EightToOneEqualsNumpyPackbits) {
    if (!kv::test::have_python_modules({"numpy"})) {
        GTEST_SKIP() << "numpy missing (scripts/setup.sh installs python3-numpy)";
    }
    // Most widths are not multiples of 8, so the padding of the last byte is compared too;
    // packbits fills it with zeros.
    for (int width : {1, 7, 8, 10, 33, 200}) {
        Raster in = kv::test::make_raster_page(width, 13, 1, uint32_t(width));
        for (int t : {0, 77, 128, 254}) {
            RstNodePtr node(
                RstConvertBits8To1Threshold::create(kv::test::raster_reader(in), uint8_t(t)));
            ASSERT_TRUE(node);
            Raster got = kv::test::drain(node.get());
            // The comparison is strict on both sides: a pixel equal to the threshold gives 0.
            kv::test::NumpyResult want = kv::test::numpy_eval(
                "output = np.packbits(inputs[0][:, :, 0] > int(args[0]), axis=1)", {&in},
                {std::to_string(t)});
            ASSERT_TRUE(want.ok) << want.error;
            EXPECT_EQ(got.bytes, want.bytes) << "width " << width << ", threshold " << t;
        }
    }
}

// value -> count from `convert ... -format %c histogram:info:-`.
std::map<int, uint32_t> parse_histogram(const std::string& text) {
    std::map<int, uint32_t> counts;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        size_t colon = row.find(':'), paren = row.find('(', colon);
        // Lines without a count and a bracketed value are passed over.
        if (colon == std::string::npos || paren == std::string::npos) {
            continue;
        }
        // A row such as "12: (37,37,37)" adds 12 to value 37: stoi stops at the first character
        // that is not a digit. Adding instead of assigning keeps both counts if two rows name the
        // same value.
        counts[std::stoi(row.substr(paren + 1))] += uint32_t(std::stoul(row.substr(0, colon)));
    }
    return counts;
}

TEST(HistogramPeer, EqualsImageMagickPerChannel) {
    if (!kv::test::have_tool("convert")) {
        GTEST_SKIP() << "convert is not installed (scripts/setup.sh installs imagemagick)";
    }
    kv::test::TempDir dir("kvhist");
    Raster page = kv::test::make_raster_page(97, 61, 3, 5);
    Raster noise = kv::test::make_noise(40, 30, 8, 3, 17);
    for (const Raster* in : {&page, &noise}) {
        std::string path = dir.file("in.ppm");
        kv::test::write_pnm(path, *in);
        std::vector<RstHistogramData> hist;
        // The histograms are complete once create returns; nothing is read from the node here.
        RstNodePtr node(RstHistogram::create(kv::test::raster_reader(*in), &hist));
        ASSERT_TRUE(node);
        ASSERT_EQ(hist.size(), 3u);
        const char* channels[] = {"R", "G", "B"};
        for (int c = 0; c < 3; ++c) {
            auto r = kv::test::run_tool({"convert", path, "-channel", channels[c], "-separate",
                                         "-format", "%c", "histogram:info:-"});
            ASSERT_TRUE(r.ok()) << r.err;
            std::map<int, uint32_t> want = parse_histogram(r.out);
            std::map<int, uint32_t> got;
            for (uint32_t v = 0; v < 256; ++v) {
                // ImageMagick lists only values that occur, so empty bins are left out to make the
                // maps comparable.
                if (hist[size_t(c)].count(v)) {
                    got[int(v)] = hist[size_t(c)].count(v);
                }
            }
            EXPECT_EQ(got, want) << channels[c];
        }
    }
}

} // namespace
