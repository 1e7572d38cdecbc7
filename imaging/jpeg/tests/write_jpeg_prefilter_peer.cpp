// The chroma pre-filter of the JPEG writer: the file written from an RGB
// page with the filter equals, byte for byte, the one written unfiltered
// from the page's YCbCr planes with planes 1 and 2 filtered by scipy; pages
// without chroma to sub-sample are written unchanged; djpeg reads them all
// without a warning.
#include <gtest/gtest.h>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/jpeg/tests/write_jpeg_support.h"
#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

std::vector<uint8_t> write_jfif(const Raster& page, uint32_t sampling, int filter) {
    MemoryOutputStorage mem;
    RstWriteJPEGOption o(200, 200, 75, sampling);
    o.chroma_filter = filter;
    RstRoot* w = RstWriteJFIF::create(kv::test::raster_reader(page), &mem, &o, 0);
    EXPECT_TRUE(w);
    if (!w) {
        return {};
    }
    EXPECT_EQ(jpegtest::drive(w), 1);
    return jpegtest::storage_bytes(mem);
}

// args: kernel width, height, then the coefficients (centred kernels).
const char* kChromaPlanes = R"(
from scipy import ndimage
a = inputs[0].astype(np.int64)
k = np.array([int(v) for v in args[2:]], dtype=np.int64).reshape(int(args[1]), int(args[0]))
out = a.copy()
for c in (1, 2):
    s = ndimage.correlate(a[:, :, c], k, mode='nearest')
    out[:, :, c] = np.clip((s + 2048) >> 12, 0, 255)
output = out
)";

class PreFilterPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::test::have_python_modules({"numpy", "scipy"}) || !kv::test::have_tool("djpeg")) {
            GTEST_SKIP() << "numpy, scipy or djpeg missing (scripts/setup.sh installs them)";
        }
    }
    void expect_djpeg_reads(const std::vector<uint8_t>& jpeg, const std::string& what) {
        std::string path = dir_.file("page.jpg");
        kv::test::write_bytes(path, jpeg);
        auto r = kv::test::run_tool({"djpeg", "-outfile", dir_.file("page.pnm"), path});
        EXPECT_TRUE(r.ok()) << what << ": " << r.err;
        EXPECT_EQ(r.err, "") << what;
    }
    kv::test::TempDir dir_{"kvprefilter"};
};

TEST_F(PreFilterPeer, RgbPagesEqualTheScipyFilteredYCbCrPlanes) {
    Raster rgb = kv::test::make_raster_page(67, 45, 3, 7);
    RstNodePtr ycc_node(
        RstTransformColorTo::create(kv::test::raster_reader(rgb), rst_color_type_ycbcr()));
    ASSERT_TRUE(ycc_node);
    Raster ycc = kv::test::drain(ycc_node.get());
    ycc.header.color_type = rst_color_type_ycbcr();
    struct Case {
        uint32_t sampling;
        std::vector<std::string> kernel;
    } cases[] = {
        {RST_JPEG_SAMPLING_420, {"3", "3", "0", "682", "0", "682", "1365", "682", "0", "682", "0"}},
        {RST_JPEG_SAMPLING_422, {"3", "1", "1024", "2048", "1024"}},
        {RST_JPEG_SAMPLING_411, {"3", "1", "1024", "2048", "1024"}},
    };
    for (const Case& c : cases) {
        kv::test::NumpyResult planes = kv::test::numpy_eval(kChromaPlanes, {&ycc}, c.kernel);
        ASSERT_TRUE(planes.ok) << planes.error;
        Raster filtered = ycc;
        filtered.bytes = planes.bytes;
        std::vector<uint8_t> ours = write_jfif(rgb, c.sampling, 2);
        std::vector<uint8_t> want = write_jfif(filtered, c.sampling, 1);
        EXPECT_EQ(ours, want) << std::hex << c.sampling;
        EXPECT_NE(ours, write_jfif(rgb, c.sampling, 1)) << "the filter changed nothing";
        expect_djpeg_reads(ours, "RGB page");
    }
}

TEST_F(PreFilterPeer, PagesWithoutSubSampledChromaAreWrittenUnchanged) {
    Raster rgb = kv::test::make_raster_page(40, 30, 3, 2);
    std::vector<uint8_t> full = write_jfif(rgb, RST_JPEG_SAMPLING_444, 2);
    EXPECT_EQ(full, write_jfif(rgb, RST_JPEG_SAMPLING_444, 1));
    expect_djpeg_reads(full, "4:4:4 page");
    Raster gray = kv::test::make_raster_page(40, 30, 1, 3);
    std::vector<uint8_t> plain = write_jfif(gray, RST_JPEG_SAMPLING_420, 2);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, write_jfif(gray, RST_JPEG_SAMPLING_420, 1));
    expect_djpeg_reads(plain, "gray page");
}

} // namespace
