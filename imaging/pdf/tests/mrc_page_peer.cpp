// Mixed-raster pages read by independent tools: qpdf's structure check on
// every page shape, poppler's list of the images, and the page rendered by
// poppler and MuPDF beside a numpy composite of the canvas: black under the
// stencil (MMR-coded or raw), the image only under its mask (inside the
// mask and outside it, two pixels from its edges, where renderers blend the
// image, coded at half the resolution, into its mask), the picture
// elsewhere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/pdf/tests/mrc_page_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pdf_test;
using Canvas = RstMRCCanvas;

// Writes one document from the canvases and hands back its bytes. The release status is checked
// with EXPECT because gtest's ASSERT cannot be used in a function that returns a value. The
// canvases are borrowed, so the callers' unique_ptrs must outlive the call.
std::string bytes_of(const std::vector<Canvas*>& canvases, const MrcPageOptions& options = {}) {
    MemoryOutputStorage storage;
    EXPECT_EQ(write_mrc_document(&storage, canvases, options), 1);
    return storage_bytes(storage);
}

void save(const std::string& path, const std::string& bytes) {
    kv::test::write_bytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(MrcPagePeer, QpdfChecksEveryPageShape) {
    REQUIRE_TOOLS("qpdf", "pdfinfo");
    kv::test::TempDir dir("kvmrcpdf");
    // `name` labels the failures, since the files all go through one path on disk. `pages` is 1
    // unless a file says otherwise, as the two-canvas one does.
    struct File {
        std::string name, bytes;
        int pages = 1;
    };
    std::vector<File> files;
    {
        // One canvas serves three files: each write asks its objects for their rasters again.
        std::unique_ptr<Canvas> c = golden_canvas();
        files.push_back({"golden", bytes_of({c.get()})});
        MrcPageOptions raw;
        raw.masks = MaskCoding::raw;
        files.push_back({"raw masks", bytes_of({c.get()}, raw)});
        MrcPageOptions thumb;
        thumb.thumbnail = true;
        files.push_back({"thumbnail", bytes_of({c.get()}, thumb)});
    }
    {
        std::unique_ptr<Canvas> c = golden_canvas(true);
        files.push_back({"masked image first", bytes_of({c.get()})});
    }
    {
        // The temporary golden canvas lends its background and lives until create has returned.
        std::unique_ptr<Canvas> empty(Canvas::create(1700, 2200, golden_canvas()->background()));
        std::unique_ptr<Canvas> full = golden_canvas();
        files.push_back({"empty canvas", bytes_of({empty.get()})});
        files.push_back({"empty canvas, then a full one", bytes_of({empty.get(), full.get()}), 2});
    }
    {
        // Page 2 fails inside its masked image, then the disk frees up: the
        // document closes after page 1.
        std::unique_ptr<Canvas> one = golden_canvas(), two = golden_canvas();
        // A golden page takes 12 numbers, so page 1 has 4 to 15 and object 24 is page 2's
        // counterpart of 12, the masked image. The whole document is written first to learn where
        // that object starts; 200 bytes on is past its dictionary and inside the coded image data.
        const std::string good = bytes_of({one.get(), two.get()});
        FullStorage storage(int(good.find("\n24 0 obj\n")) + 200);
        RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
        EXPECT_EQ(write_mrc_page(m, *one), 1);
        EXPECT_EQ(write_mrc_page(m, *two), RST_E_IO);
        // The limit must rise before release, which still has the document's closing objects and
        // cross-reference table to write. Page 2 is dropped, so the file below keeps the default
        // count of one page.
        storage.set_limit(INT32_MAX);
        EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
        files.push_back({"page 2 failed in its masked image", storage_bytes(storage)});
    }
    for (const File& f : files) {
        const std::string path = dir.file("page.pdf");
        save(path, f.bytes);
        // Both helpers return their complaints as text, so an empty string is a pass.
        EXPECT_EQ(kv::test::pdf_qpdf_check(path), "") << f.name;
        EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "") << f.name;
        EXPECT_EQ(kv::test::pdf_info_field(path, "Pages"), std::to_string(f.pages)) << f.name;
    }
}

TEST(MrcPagePeer, PopplerListsTheImagesWithTheirCodings) {
    REQUIRE_TOOLS("pdfimages");
    kv::test::TempDir dir("kvmrcpdf");
    const std::string path = dir.file("golden.pdf");
    save(path, golden_mrc_document());
    const std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
    // Fatal, because the loop below indexes four rows.
    ASSERT_EQ(rows.size(), 4u);
    struct Want {
        const char* type;
        int width, height;
        const char* encoding;
        int components, bits;
    };
    // Rows follow the painting order, with the mask right after the image that refers to it. The
    // page writer halves the images (1700 x 2200 becomes 850 x 1100, 400 x 300 becomes 200 x 150)
    // but leaves the stencil and the mask at full size, one bit deep.
    const Want want[] = {{"image", 850, 1100, "jpeg", 3, 8},
                         {"stencil", 1000, 200, "ccitt", 1, 1},
                         {"image", 200, 150, "jpeg", 3, 8},
                         {"mask", 400, 300, "ccitt", 1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].page, 1);
        EXPECT_EQ(rows[i].type, want[i].type) << i;
        EXPECT_EQ(rows[i].width, want[i].width) << i;
        EXPECT_EQ(rows[i].height, want[i].height) << i;
        EXPECT_EQ(rows[i].encoding, want[i].encoding) << i;
        EXPECT_EQ(rows[i].components, want[i].components) << i;
        EXPECT_EQ(rows[i].bits, want[i].bits) << i;
    }
}

TEST(MrcPagePeer, RenderedPagesEqualTheCompositeOfTheCanvas) {
    REQUIRE_TOOLS("pdftoppm", "mutool");
    // numpy is a Python module, which the tool check above does not cover, so its absence skips
    // the test here.
    if (!kv::test::have_python_modules({"numpy"})) {
        GTEST_SKIP() << "numpy missing (scripts/setup.sh installs python3-numpy)";
    }
    const MrcRasters& r = mrc_rasters();
    // numpy_eval takes rasters, not pages, so the picture's pixels are copied into one of 8 bits
    // and 3 samples. The composite starts from these uncoded pixels, which makes the JPEG loss
    // part of what is measured.
    const kv::test::Raster picture = [&] {
        kv::test::Raster p(1700, 2200, 8, 3);
        p.bytes = r.picture.pixels;
        return p;
    }();
    const kv::test::Raster image = [&] {
        kv::test::Raster p(400, 300, 8, 3);
        p.bytes = r.image.pixels;
        return p;
    }();
    // Ours: black under the stencil's ink, the image under its mask's.
    static const char* script = R"(import math
pic, stencil_bits, img, mask_bits = inputs
st = np.unpackbits(stencil_bits, axis=1)[:, :1000].astype(bool)
mk = np.unpackbits(mask_bits, axis=1)[:, :400].astype(bool)
comp = pic.astype(np.float64)
comp[200:400, 100:1100][st] = 0
comp[1000:1300, 1000:1400][mk] = img[mk]

def read_ppm(path):
    data = open(path, 'rb').read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[at + 1:at + 1 + w * h * 3], dtype=np.uint8).reshape(h, w, 3)

def inner(m, r=2):
    # The pixels whose (2r + 1) square lies within m: renderers interpolate
    # where a mask meets an image of half its resolution.
    p = np.pad(m, r, constant_values=False)
    out = np.ones_like(m)
    for dy in range(2 * r + 1):
        for dx in range(2 * r + 1):
            out &= p[dy:dy + m.shape[0], dx:dx + m.shape[1]]
    return out

mk_in, mk_out = inner(mk), inner(~mk)

def psnr(a, b):
    mse = ((a.astype(np.float64) - b) ** 2).mean()
    return 99 if mse == 0 else min(99, int(10 * math.log10(255 * 255 / mse)))

out = []
for path in args:
    got = read_ppm(path)
    if got.shape != comp.shape:
        out += [255, 0, 0, 0, 0]
        continue
    region = got[200:400, 100:1100]
    masked = got[1000:1300, 1000:1400]
    out += [int(region[st].max()), psnr(got, comp), psnr(region[~st], pic[200:400, 100:1100][~st]),
            psnr(masked[mk_in], img[mk_in]),
            psnr(masked[mk_out], pic[1000:1300, 1000:1400][mk_out])]
output = np.array(out, dtype=np.uint8)
)";
    // Both codings must give the same picture; a polarity mistake in one would paint the paper
    // around the marks instead of the ink.
    for (MaskCoding masks : {MaskCoding::mmr, MaskCoding::raw}) {
        const char* coding = masks == MaskCoding::mmr ? "MMR masks" : "raw masks";
        SCOPED_TRACE(coding);
        kv::test::TempDir dir("kvmrcrender");
        MrcPageOptions options;
        options.masks = masks;
        const std::string path = dir.file("page.pdf");
        save(path, golden_mrc_document(options));
        std::vector<std::string> pages;
        // 200 ppi is the resolution the page is written at, so 612 x 792 points render to 1700 x
        // 2200 pixels and can be compared with the composite pixel for pixel.
        for (const kv::test::PdfRendering& rendering :
             kv::test::pdf_render_first_page(path, 200, dir.path())) {
            EXPECT_EQ(rendering.error, "") << rendering.renderer;
            pages.push_back(rendering.file);
        }
        // The script answers five bytes a page: the lightest sample under the ink, then four PSNRs
        // rounded down and capped at 99 dB. A rendering of another size answers 255, 0, 0, 0, 0,
        // which fails all five checks below.
        kv::test::NumpyResult m =
            kv::test::numpy_eval(script, {&picture, &r.stencil, &image, &r.image_mask}, pages);
        ASSERT_TRUE(m.ok) << m.error;
        ASSERT_EQ(m.bytes.size(), 10u);
        // Results come in the order of the renderings; the labels take pdftoppm to be first.
        for (size_t i = 0; i < 2; ++i) {
            const uint8_t* v = &m.bytes[i * 5];
            const char* renderer = i == 0 ? "pdftoppm" : "mutool";
            // A maximum, so one sample above 0 under the ink is enough to fail.
            EXPECT_EQ(v[0], 0) << renderer << ": black under the stencil's ink";
            // 30 dB allows a mean squared error of 65025 / 1000, about 65, or some 8 levels of
            // 255. The regions are measured apart because an error in a small one would be
            // averaged away over the whole page.
            EXPECT_GE(v[1], 30) << renderer << ": the page against the composite (dB)";
            EXPECT_GE(v[2], 30) << renderer << ": the picture beside the stencil's ink";
            EXPECT_GE(v[3], 30) << renderer << ": the image inside its mask";
            EXPECT_GE(v[4], 30) << renderer << ": the picture outside the mask";
        }
    }
}

} // namespace
