// A letter page of anti-aliased text in four inks on white, grey and tinted
// paper, split into mask, foreground and background and written as a
// mixed-raster PDF page, beside the same page as one JPEG q75 image: MuPDF
// renders both, and the ink colours, the file sizes and the words tesseract
// reads are compared. The foreground takes its colours from the strokes'
// cores; edge pixels, half paper, would pull every ink toward the paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/mrc/make_mrc_layers.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf_manager.h"
#include "imaging/pdf/write_pdf_mrc.h"
#include "tests/support/files.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/pnm.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 2550; // 8.5 x 11 inches at 300 dpi
constexpr int kHeight = 3300;
constexpr int kResolution = 300;
constexpr int kPapers = 3;
constexpr int kInks = 4;

const uint8_t kInk[kInks][3] = {{0, 0, 0}, {170, 20, 20}, {20, 40, 160}, {20, 110, 40}};
const char* const kInkNames[kInks] = {"black", "red", "blue", "green"};
const char* const kPaperNames[kPapers] = {"white", "grey", "tinted"};

// The page's RGB pixels, then one byte a pixel: 1 + paper * 4 + ink where
// the glyph covers the pixel whole, 0 elsewhere (edges and paper).
struct LetterPage {
    pdf_test::Page page;
    std::vector<uint8_t> ink;
};

const LetterPage& letter_page() {
    static const LetterPage made = [] {
        static const char* script = R"(from PIL import Image, ImageDraw, ImageFont
W, H = int(args[0]), int(args[1])
papers = [(255, 255, 255), (200, 200, 200), (250, 238, 205)]
inks = [(0, 0, 0), (170, 20, 20), (20, 40, 160), (20, 110, 40)]
lines = ['Quarterly report of the northern office',
         'Shipments arrived on schedule despite weather',
         'Please review the attached figures carefully',
         'Invoices remain payable within thirty days',
         'Contact the service desk for further details']
font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 50)
rgb = np.zeros((H, W, 3), np.float64)
ink = np.zeros((H, W), np.uint8)
band = H // len(papers)
for p, paper in enumerate(papers):
    rgb[p * band:(p + 1) * band if p < len(papers) - 1 else H] = paper
    y = p * band + 60
    for i, c in enumerate(inks):
        for j in range(2):
            a = Image.new('L', (W, 90), 0)
            line = lines[(2 * i + j + p) % len(lines)]
            ImageDraw.Draw(a).text((150, 10), line, fill=255, font=font)
            a = np.array(a).astype(np.float64) / 255.0
            rows = rgb[y:y + 90]
            for k in range(3):
                rows[:, :, k] = rows[:, :, k] * (1 - a) + c[k] * a
            ink[y:y + 90][a >= 1.0] = 1 + p * 4 + i
            y += 90
        y += 20
page = np.rint(rgb).astype(np.uint8)
output = np.concatenate([page.reshape(-1), ink.reshape(-1)])
)";
        const kv::test::NumpyResult r =
            kv::test::numpy_eval(script, {}, {std::to_string(kWidth), std::to_string(kHeight)});
        LetterPage p;
        if (!r.ok || r.bytes.size() != size_t(kWidth) * kHeight * 4) {
            ADD_FAILURE() << "the page was not rendered: " << r.error;
            return p;
        }
        const size_t rgb = size_t(kWidth) * kHeight * 3;
        p.page.header = RstHeader(kWidth, kHeight, 8, 3, rst_color_type_rgb());
        p.page.stride = kWidth * 3;
        p.page.pixels.assign(r.bytes.begin(), r.bytes.begin() + long(rgb));
        p.ink.assign(r.bytes.begin() + long(rgb), r.bytes.end());
        return p;
    }();
    return made;
}

// The page as one JPEG q75 image at full size.
std::string jpeg_document(const pdf_test::Page& page) {
    MemoryOutputStorage storage;
    const RstWritePDFOption option(RST_ENCODE_JPEG, kResolution, false, 75, 0, 0);
    EXPECT_EQ(pdf_test::write_document(&storage, {page}, {option}), 1);
    return pdf_test::storage_bytes(storage);
}

// The page split as the MRC writers split it, the background under the
// foreground seen through the mask, each layer coded as the MRC page writer
// codes it.
std::string mrc_document(const pdf_test::Page& page) {
    RstRoot* lab = RstTransformColorTo::create(page.reader(), rst_color_type_itulab());
    if (!lab) {
        ADD_FAILURE() << "no Lab conversion";
        return {};
    }
    std::vector<RstRoot*> layers = RstMakeMRC3Layers::create_white_bg(lab, kHeight);
    if (layers.size() != 3) {
        ADD_FAILURE() << "the split failed";
        return {};
    }
    RstMRCCanvas* canvas = RstMRCCanvas::create(
        kWidth, kHeight, RstMRCCanvas::ConstantColor({255, 255, 255}, rst_color_type_rgb(), 8));
    canvas->objects = {
        RstMRCCanvas::UnmaskedImage::create(layers[1], {0, kWidth - 1, 0, kHeight - 1}),
        RstMRCCanvas::MaskedImage::create(layers[2], layers[0], {0, kWidth - 1, 0, kHeight - 1})};
    MemoryOutputStorage storage;
    RstWritePDFManager::set_clock(&pdf_test::fixed_time);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    const RstWritePDFKuqOption option(kResolution, false, 0);
    RstWrite* writer = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
    EXPECT_NE(writer, nullptr);
    if (writer) {
        rst_drive_writer(*writer);
        writer->end();
    }
    EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
    RstWritePDFManager::set_clock(nullptr);
    return pdf_test::storage_bytes(storage);
}

struct Rendering {
    std::string file;
    std::vector<uint8_t> rgb;
};

Rendering render(const kv::test::TempDir& dir, const std::string& name, const std::string& pdf) {
    Rendering r;
    const std::string path = dir.file(name + ".pdf");
    kv::test::write_text(path, pdf);
    r.file = dir.file(name + ".ppm");
    const kv::test::ToolResult drawn =
        kv::test::run_tool({"mutool", "draw", "-q", "-r", std::to_string(kResolution), "-c", "rgb",
                            "-o", r.file, path, "1"});
    EXPECT_TRUE(drawn.ok()) << drawn.err;
    int w = 0, h = 0, c = 0;
    r.rgb = kv::test::read_pnm(r.file, &w, &h, &c);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(c, 3);
    return r;
}

// Per ink and paper: the mean rendered colour of the pixels the glyphs cover
// whole, and the mean of its channels' distances from the ink.
struct InkMeasure {
    double mean[3] = {0, 0, 0};
    double error = 0;
};

std::vector<InkMeasure> measure(const Rendering& r, const std::vector<uint8_t>& ink) {
    std::vector<InkMeasure> m(kPapers * kInks);
    std::vector<double> count(m.size(), 0);
    if (r.rgb.size() != ink.size() * 3) {
        return m;
    }
    for (size_t i = 0; i < ink.size(); ++i) {
        if (ink[i] == 0) {
            continue;
        }
        const size_t k = ink[i] - 1;
        const uint8_t* want = kInk[k % kInks];
        for (int c = 0; c < 3; ++c) {
            const double v = r.rgb[i * 3 + size_t(c)];
            m[k].mean[c] += v;
            m[k].error += std::abs(v - want[c]) / 3;
        }
        ++count[k];
    }
    for (size_t k = 0; k < m.size(); ++k) {
        EXPECT_GT(count[k], 1000) << "ink " << k << " covers too little";
        for (double& v : m[k].mean) {
            v /= std::max(1.0, count[k]);
        }
        m[k].error /= std::max(1.0, count[k]);
    }
    return m;
}

// The words tesseract reads on a rendering, in reading order.
std::vector<std::string> words(const Rendering& r) {
    kv::test::ToolOptions options;
    options.env = {{"OMP_THREAD_LIMIT", "1"}};
    options.timeout = std::chrono::minutes(5);
    const kv::test::ToolResult read =
        kv::test::run_tool({"tesseract", r.file, "stdout", "-l", "eng"}, options);
    EXPECT_TRUE(read.ok()) << read.err;
    std::vector<std::string> found;
    std::istringstream in(read.out);
    for (std::string w; in >> w;) {
        found.push_back(w);
    }
    return found;
}

TEST(MrcSplitPage, InkColoursSizeAndWordsBesideOneJpegPage) {
    REQUIRE_TOOLS("mutool", "tesseract");
    const LetterPage& letter = letter_page();
    ASSERT_EQ(letter.ink.size(), size_t(kWidth) * kHeight);
    const std::string jpeg = jpeg_document(letter.page);
    const std::string mrc = mrc_document(letter.page);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(mrc.empty());
    EXPECT_LE(mrc.size() * 2, jpeg.size()) << "MRC " << mrc.size() << ", JPEG " << jpeg.size();

    // The two pages' renderings, and below their readings, are independent
    // tool runs: side by side.
    kv::test::TempDir dir("mrcsplit");
    std::future<Rendering> jpeg_drawn =
        std::async(std::launch::async, [&] { return render(dir, "jpeg", jpeg); });
    const Rendering mrc_page = render(dir, "mrc", mrc);
    const Rendering jpeg_page = jpeg_drawn.get();
    const std::vector<InkMeasure> by_jpeg = measure(jpeg_page, letter.ink);
    const std::vector<InkMeasure> by_mrc = measure(mrc_page, letter.ink);
    for (int p = 0; p < kPapers; ++p) {
        for (int i = 0; i < kInks; ++i) {
            SCOPED_TRACE(std::string(kInkNames[i]) + " on " + kPaperNames[p]);
            const InkMeasure& ours = by_mrc[size_t(p * kInks + i)];
            const InkMeasure& peer = by_jpeg[size_t(p * kInks + i)];
            if (i == 0) {
                for (double v : ours.mean) {
                    EXPECT_LE(v, 15.0) << "black ink renders grey";
                }
            }
            EXPECT_LE(ours.error, peer.error + 3.0)
                << "rendered (" << ours.mean[0] << ", " << ours.mean[1] << ", " << ours.mean[2]
                << "), JPEG q75 (" << peer.mean[0] << ", " << peer.mean[1] << ", " << peer.mean[2]
                << ")";
        }
    }

    std::future<std::vector<std::string>> jpeg_read =
        std::async(std::launch::async, [&] { return words(jpeg_page); });
    const std::vector<std::string> mrc_words = words(mrc_page);
    const std::vector<std::string> jpeg_words = jpeg_read.get();
    EXPECT_GT(jpeg_words.size(), 100u);
    EXPECT_EQ(mrc_words, jpeg_words);
}

} // namespace
