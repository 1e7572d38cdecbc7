// The TIFF button's document read back by the library's own TIFF reader:
// ten feeder pages from SANE's test scanner, each the page scanimage gives
// with the same settings, with the scan resolution.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/read_tiff.h"
#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/pnm.h"
#include "tests/support/require_tools.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

// Presses the TIFF button once in gray and once in colour, then compares every page of the saved
// file with a single scanimage page. One storage over the file's bytes serves all the page reads:
// for each page it is rewound, the header for that page number is fetched, and a reader made from
// the two yields the pixels row by row. The rows are joined and compared as one block with the
// reference.
constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";

TEST(PushScanTiffReadE2E, TenFeederPagesReadBackAsScanimageGivesThem) {
    REQUIRE_TOOLS("scanimage");
    struct Case {
        const char* name;
        // Not a channel count: 0 goes with colour and 1 with gray, so keep it in step with mode
        // and samples.
        int color_mode; // the settings' colour mode
        const char* mode;
        int samples;
    };
    for (const Case& c : {Case{"gray", 1, "Gray", 1}, Case{"colour", 0, "Color", 3}}) {
        SCOPED_TRACE(c.name);
        PushScanSandbox box;
        box.UseSaneTestScanner({}, true);
        box.WriteSettings(1, c.color_mode, 100, 3, box.scans()); // feeder, 100 dpi, Letter
        RunResult r = box.Press(kTiff);
        ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
        std::vector<std::string> saved = box.SavedFiles();
        ASSERT_EQ(saved.size(), 1u);
        std::vector<uint8_t> file = kv::test::read_bytes(box.scans() + "/" + saved[0]);

        std::string pnm = box.dir() + "/scanimage.pnm";
        kv::test::ToolResult s = kv::test::run_scanimage(
            kv::e2e::SandboxLetterPage(box, "Automatic Document Feeder", c.mode, 8, 100), pnm);
        ASSERT_TRUE(s.ok()) << s.err;
        int width = 0, height = 0, components = 0;
        std::vector<uint8_t> want = kv::test::read_pnm(pnm, &width, &height, &components);
        ASSERT_EQ(components, c.samples);

        ByteArrayInputStorage storage(file.data(), int(file.size()));
        for (uint32_t page = 1; page <= 10; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            // The header is read where the storage stands: at the file's start.
            storage.seek_from_begin(0);
            // Page numbers start at 1 here. The header is declared before node, so it is destroyed
            // after the node that was created from it.
            std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&storage, page));
            ASSERT_TRUE(h);
            EXPECT_EQ(h->x_dpi(), 100u);
            EXPECT_EQ(h->y_dpi(), 100u);
            RstNodePtr node(RstReadTIFF::create(&storage, h.get()));
            auto* reader = node.as<RstRead>();
            ASSERT_TRUE(reader);
            RstHeader got(*reader);
            EXPECT_EQ(got.width, width);
            // The height must match before the loop, which takes its row count from the file under
            // test.
            ASSERT_EQ(got.height, height);
            EXPECT_EQ(got.samples, c.samples);
            std::vector<uint8_t> pixels;
            std::vector<uint8_t> line(size_t(reader->line_bytes()));
            for (int y = 0; y < got.height; ++y) {
                // Each read must fill the row exactly: 850 unpadded pixels are 850 bytes in gray
                // and 2550 in colour.
                ASSERT_EQ(reader->read(line.data()), int(line.size()));
                pixels.insert(pixels.end(), line.begin(), line.end());
            }
            // A read past the last row must report 0 bytes, not repeat a row or run into the next
            // page.
            EXPECT_EQ(reader->read(line.data()), 0);
            EXPECT_TRUE(pixels == want);
        }
        storage.seek_from_begin(0);
        // Page 11 must give no header; with the ten found above, this fixes the count at exactly
        // ten.
        std::unique_ptr<RstReadTIFFHeader> eleventh(RstReadTIFF::private_header(&storage, 11));
        EXPECT_EQ(eleventh, nullptr) << "ten pages";
    }
}

} // namespace
