// SANE's test backend losing pixels at the end of its lines (ppl-loss): its
// lines carry bytes past their pixels, which the SANE standard allows. The
// push-scan program takes such pages, the padding of every line dropped,
// and saves exactly what scanimage delivers for the same scan (its raster
// read with the padded lines it writes, each cut to the pixels).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/scanimage_page.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";

// scanimage's PNM of a padded frame: the header gives the pixels of a line,
// the raster holds the lines as the backend sent them. The pixels of every
// line, the padding dropped; empty when the file is not such a raster.
std::vector<uint8_t> ScanimagePixels(const std::string& path, int* width, int* height, int* samples,
                                     int* padding) {
    const std::vector<uint8_t> bytes = kv::test::read_bytes(path);
    size_t at = 0;
    std::vector<long> fields;
    std::string magic;
    while (fields.size() < 3 && at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isspace(bytes[at])) {
            ++at;
        } else {
            std::string token;
            while (at < bytes.size() && !std::isspace(bytes[at]))
                token += char(bytes[at++]);
            if (magic.empty())
                magic = token;
            else
                fields.push_back(std::atol(token.c_str()));
        }
    }
    ++at; // the one white space after the maximum value
    if ((magic != "P5" && magic != "P6") || fields.size() != 3 || fields[2] != 255)
        return {};
    *width = int(fields[0]);
    *height = int(fields[1]);
    *samples = magic == "P6" ? 3 : 1;
    const size_t raster = bytes.size() - at;
    const size_t line = raster / size_t(*height);
    const size_t pixels = size_t(*width) * size_t(*samples);
    if (*height <= 0 || raster % size_t(*height) != 0 || line < pixels)
        return {};
    *padding = int(line - pixels) / *samples;
    std::vector<uint8_t> out;
    for (int y = 0; y < *height; ++y) {
        const auto row = bytes.begin() + long(at + size_t(y) * line);
        out.insert(out.end(), row, row + long(pixels));
    }
    return out;
}

TEST(SanePaddedLinesE2E, PagesOfPaddedLinesEqualScanimages) {
    REQUIRE_TOOLS("scanimage", "python3");
    if (!kv::test::have_python_modules({"PIL"}))
        GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs python3-pil)";
    for (const char* mode : {"Gray", "Color"}) {
        for (int loss : {3, 5}) {
            SCOPED_TRACE(std::string(mode) + ", ppl-loss " + std::to_string(loss));
            PushScanSandbox box;
            box.UseSaneTestScanner(
                {"test-picture \"Color pattern\"", "ppl-loss " + std::to_string(loss)});
            const bool colour = std::string(mode) == "Color";
            box.WriteSettings(0, colour ? 0 : 1, 100, 3, box.scans()); // glass, Letter
            RunResult r = box.Press(kBmp);
            EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
            EXPECT_TRUE(box.Messages().empty()) << r.stderr_text;
            const std::string saved = box.OnlySavedFile();
            ASSERT_FALSE(saved.empty()) << r.stderr_text;

            const std::string scan = box.dir() + "/scanimage.pnm";
            kv::test::ToolResult s =
                kv::test::run_scanimage(kv::e2e::SandboxLetterPage(box, "", mode, 8, 100), scan);
            ASSERT_TRUE(s.ok()) << s.err;
            int width = 0, height = 0, samples = 0, padding = 0;
            const std::vector<uint8_t> theirs =
                ScanimagePixels(scan, &width, &height, &samples, &padding);
            ASSERT_FALSE(theirs.empty()) << "scanimage wrote no padded raster";
            EXPECT_EQ(padding, loss) << "the backend padded its lines as asked";

            const kv::test::PillowPage ours = kv::test::pillow_read(saved);
            ASSERT_TRUE(ours.ok) << ours.error;
            EXPECT_EQ(ours.mode, colour ? "RGB" : "L");
            EXPECT_EQ(ours.width, width);
            EXPECT_EQ(ours.height, height);
            EXPECT_TRUE(ours.bytes == theirs) << "the saved page differs from scanimage's";
        }
    }
}

} // namespace
