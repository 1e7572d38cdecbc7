// Pages of every colour mode from SANE's test scanner through the savers,
// each checked against what `scanimage` gives for the same scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/run_tool.h"
#include "tests/support/scanimage_page.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kJpeg = "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}";
constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";

// Colour modes of the settings record.
constexpr int kColour = 0;
constexpr int kErrorDiffusion = 2;
constexpr int kLineArt = 3;

constexpr int kDpi = 100;

// Pillow's view of a saved page against the reference: "WxH MODE BITS
// differing=N psnr=P", BITS being what the file itself declares per pixel.
const char* const kCompare = R"(import sys, math
from PIL import Image, ImageChops, ImageStat
a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2])
bits = a.tag_v2.get(258) if hasattr(a, 'tag_v2') else None
if bits is None:
    bits = {'1': 1, 'L': 8, 'P': 8, 'RGB': 24}.get(a.mode, 0)
elif isinstance(bits, tuple):
    bits = sum(bits)
line = '%dx%d %s %d' % (a.size[0], a.size[1], a.mode, bits)
if a.size != b.size:
    print(line + ' differing=size psnr=0'); sys.exit(0)
mode = 'L' if a.mode == '1' or b.mode == '1' else 'RGB'
d = ImageChops.difference(a.convert(mode), b.convert(mode))
differing = sum(1 for p in d.getdata() if (p if mode == 'L' else max(p)) != 0)
stat = ImageStat.Stat(d)
mse = sum(stat.sum2) / (a.size[0] * a.size[1] * len(stat.sum2))
psnr = 99.0 if mse == 0 else 10 * math.log10(255.0 * 255.0 / mse)
print(line + ' differing=%d psnr=%.1f' % (differing, psnr))
)";

struct Verdict {
    std::string size, mode;
    int bits = 0;
    std::string differing;
    double psnr = 0;
};

// Debian's Python, where python3-pil is installed (an earlier python3 in PATH
// may lack it).
Verdict Compare(const std::string& saved, const std::string& reference) {
    kv::test::ToolResult r =
        kv::test::run_tool({"/usr/bin/python3", "-c", kCompare, saved, reference});
    EXPECT_TRUE(r.ok()) << r.err;
    Verdict v;
    char size[32] = {}, mode[16] = {}, differing[32] = {};
    if (std::sscanf(r.out.c_str(), "%31s %15s %d differing=%31s psnr=%lf", size, mode, &v.bits,
                    differing, &v.psnr) != 5)
        ADD_FAILURE() << "cannot read the comparison: " << r.out;
    v.size = size;
    v.mode = mode;
    v.differing = differing;
    return v;
}

// scanimage's page of the Letter area at kDpi, in SANE's own mode names.
std::string ScanimagePage(const PushScanSandbox& box, const std::string& mode, int depth) {
    const std::string out = box.dir() + "/scanimage-" + mode + std::to_string(depth) + ".pnm";
    kv::test::ScanimagePage page;
    page.sane_config_dir = box.dir() + "/sane";
    page.mode = mode;
    page.depth = depth;
    page.dpi = kDpi;
    kv::test::ToolResult r = kv::test::run_scanimage(page, out);
    EXPECT_TRUE(r.ok()) << r.err;
    return out;
}

// One glass page of the given colour mode and test picture, saved by the
// button's saver.
std::string SavedPage(PushScanSandbox& box, const char* button, int colourMode,
                      const std::string& picture = "Color pattern") {
    box.UseSaneTestScanner({"test-picture \"" + picture + "\""});
    box.WriteSettings(0, colourMode, kDpi, 3, box.scans()); // glass, Letter
    RunResult r = box.Press(button);
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty());
    std::vector<std::string> saved = box.SavedFiles();
    if (saved.size() != 1) {
        ADD_FAILURE() << saved.size() << " files saved; " << r.stderr_text;
        return "";
    }
    return box.scans() + "/" + saved[0];
}

// The width of a Letter page at kDpi; the height follows SANE's rounding of
// the area, the same for both sides.
bool LetterWide(const Verdict& v) {
    return v.size.rfind("850x", 0) == 0;
}

TEST(PushScanColorE2E, ColourPagesAreExactInBmpAndTiff) {
    if (!kv::test::have_tool("scanimage"))
        GTEST_SKIP() << "scanimage (sane-utils) is not installed";
    for (const char* button : {kBmp, kTiff}) {
        SCOPED_TRACE(button == kBmp ? "BMP" : "TIFF");
        PushScanSandbox box;
        std::string saved = SavedPage(box, button, kColour);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.substr(saved.size() - 4), button == kBmp ? ".bmp" : ".tif");
        Verdict v = Compare(saved, ScanimagePage(box, "Color", 8));
        EXPECT_TRUE(LetterWide(v)) << v.size;
        EXPECT_EQ(v.mode, "RGB");
        EXPECT_EQ(v.bits, 24);
        EXPECT_EQ(v.differing, "0");
    }
}

// JPEG pages are lossy: a page of lines keeps at least 30 dB, and the colour
// bars, which no baseline encoder keeps that well at the saver's quality,
// come within half a decibel of libjpeg's own encoding at the same quality
// and sampling (a swapped or shifted channel would lose far more).
TEST(PushScanColorE2E, ColourJpegPagesStayCloseToTheScannedPage) {
    if (!kv::test::have_tool("scanimage") || !kv::test::have_tool("cjpeg"))
        GTEST_SKIP() << "scanimage (sane-utils) or cjpeg (libjpeg-turbo-progs) is not installed";
    for (const char* picture : {"Grid", "Color pattern"}) {
        SCOPED_TRACE(picture);
        PushScanSandbox box;
        std::string saved = SavedPage(box, kJpeg, kColour, picture);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.substr(saved.size() - 4), ".jpg");
        const std::string reference = ScanimagePage(box, "Color", 8);
        Verdict v = Compare(saved, reference);
        EXPECT_TRUE(LetterWide(v)) << v.size;
        EXPECT_EQ(v.mode, "RGB");
        if (std::string(picture) == "Grid") {
            EXPECT_GE(v.psnr, 30.0);
            continue;
        }
        const std::string peer = box.dir() + "/cjpeg.jpg";
        kv::test::ToolResult c = kv::test::run_tool(
            {"cjpeg", "-quality", "75", "-sample", "1x1", "-outfile", peer, reference});
        ASSERT_TRUE(c.ok()) << c.err;
        Verdict p = Compare(peer, reference);
        EXPECT_GE(v.psnr, p.psnr - 0.5) << "libjpeg: " << p.psnr << " dB";
    }
}

TEST(PushScanColorE2E, LineArtAndErrorDiffusionPagesAreOneBitAndExact) {
    if (!kv::test::have_tool("scanimage"))
        GTEST_SKIP() << "scanimage (sane-utils) is not installed";
    struct Case {
        const char* what;
        const char* button;
        int colourMode;
    } cases[] = {
        {"line art, BMP", kBmp, kLineArt},
        {"line art, TIFF", kTiff, kLineArt},
        {"error diffusion, BMP", kBmp, kErrorDiffusion},
        {"error diffusion, TIFF", kTiff, kErrorDiffusion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushScanSandbox box;
        std::string saved = SavedPage(box, c.button, c.colourMode);
        ASSERT_FALSE(saved.empty());
        // SANE's test scanner has no line-art or halftone mode: the source
        // asks it for one bit per sample in gray, as scanimage does here.
        Verdict v = Compare(saved, ScanimagePage(box, "Gray", 1));
        EXPECT_TRUE(LetterWide(v)) << v.size;
        EXPECT_EQ(v.mode, "1");
        EXPECT_EQ(v.bits, 1);
        EXPECT_EQ(v.differing, "0");
    }
}

} // namespace
