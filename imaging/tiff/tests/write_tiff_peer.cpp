/*
 * Writes TIFF files to a temporary directory and has independent readers judge them: tiffdump for
 * exact offsets, tiffinfo for warnings and Pillow for the pixels. The last two share the files of
 * file_cases(), which vary colour, size, strip height and byte order. A test is skipped when its
 * tool is not installed.
 */
#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// GTEST_SKIP() returns from the function it stands in, so the macro has to be used directly in a
// test body; in a helper, the test would go on.
#define REQUIRE_TOOL(name, package)                                                                \
    if (!kv::test::have_tool(name)) {                                                              \
        GTEST_SKIP() << name << " (" << package << ") not installed";                              \
    }

TEST(TIFFWritePeer, WorkedFileAsTiffdumpSeesIt) {
    REQUIRE_TOOL("tiffdump", "libtiff-tools");
    kv::test::TempDir temp;
    std::string path = temp.file("worked.tif");
    ASSERT_TRUE(
        write_tiff_pages(path, {make_page(100, 250, 1, 1), make_page(100, 250, 1, 2)}, 100, 100));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 8 header bytes plus two pages of 226 directory bytes and 25000 pixels: 8 + 2 * 25226 =
    // 50460.
    EXPECT_EQ(st.st_size, 50460);
    kv::test::ToolResult dump = kv::test::run_tool({"tiffdump", path});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    EXPECT_NE(dump.out.find("Directory 0: offset 8 (0x8) next 25234 (0x6292)"), std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("Directory 1: offset 25234 (0x6292) next 0 (0)"), std::string::npos);
    // 250 rows at 100 per strip give strips of 100, 100 and 50 rows, so 10000, 10000 and 5000
    // bytes from offset 234 on.
    EXPECT_NE(dump.out.find("StripOffsets (273) LONG (4) 3<234 10234 20234>"), std::string::npos);
    EXPECT_NE(dump.out.find("StripOffsets (273) LONG (4) 3<25460 35460 45460>"), std::string::npos);
    EXPECT_NE(dump.out.find("StripByteCounts (279) LONG (4) 3<10000 10000 5000>"),
              std::string::npos);
    EXPECT_EQ(dump.err, "");

    std::string rgb = temp.file("worked-rgb.tif");
    ASSERT_TRUE(
        write_tiff_pages(rgb, {make_page(100, 250, 3, 3), make_page(100, 250, 3, 4)}, 100, 100));
    dump = kv::test::run_tool({"tiffdump", rgb});
    // Three BitsPerSample values no longer fit into the entry and take 6 bytes outside it, which
    // moves the first strip from 234 to 240.
    EXPECT_NE(dump.out.find("StripOffsets (273) LONG (4) 3<240 30240 60240>"), std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("BitsPerSample (258) SHORT (3) 3<8 8 8>"), std::string::npos);
}

struct FileCase {
    const char* name;
    std::vector<Page> pages;
    uint32_t dpi;
    uint32_t rows_per_strip;
    uint16_t byte_order;
};

// The "odd" pages hold 15, 45 and 49 pixel bytes, so padding is needed between directories, and
// two rows per strip leave a short last strip. In "big-endian", 30 rows at 7 per strip end in a
// strip of 2.
std::vector<FileCase> file_cases() {
    return {
        {"gray", {make_page(100, 250, 1, 1), make_page(100, 250, 1, 2)}, 100, 100, 0x4949},
        {"rgb", {make_page(100, 250, 3, 3), make_page(77, 31, 3, 4)}, 100, 100, 0x4949},
        {"odd",
         {make_page(3, 5, 1, 5), make_page(5, 3, 3, 6), make_page(7, 7, 1, 7)},
         72,
         2,
         0x4949},
        {"big-endian", {make_page(40, 30, 3, 8), make_page(30, 40, 1, 9)}, 300, 7, 0x4D4D},
        {"one-strip", {make_page(64, 64, 1, 10)}, 200, 0, 0x4949},
    };
}

TEST(TIFFWritePeer, TiffinfoReadsEveryFileWithoutAWarning) {
    REQUIRE_TOOL("tiffinfo", "libtiff-tools");
    kv::test::TempDir temp;
    for (const FileCase& c : file_cases()) {
        std::string path = temp.file(std::string(c.name) + ".tif");
        ASSERT_TRUE(write_tiff_pages(path, c.pages, c.dpi, c.rows_per_strip, c.byte_order))
            << c.name;
        // With -D the tool also reads the image data, so broken strips show up and not just broken
        // tags.
        kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
        EXPECT_EQ(info.exit_code, 0) << c.name;
        EXPECT_EQ(info.err, "") << c.name;
        // One heading is printed per directory, so the count catches both a lost page and a chain
        // that runs on too long.
        size_t directories = 0;
        for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
             at = info.out.find("TIFF Directory", at + 1)) {
            ++directories;
        }
        EXPECT_EQ(directories, c.pages.size()) << c.name << "\n" << info.out;
    }
}

TEST(TIFFWritePeer, PillowReadsEveryPagePixelExact) {
    if (!kv::test::have_python_modules({"PIL"})) {
        GTEST_SKIP() << "Pillow (python3-pil) not installed";
    }
    kv::test::TempDir temp;
    // Compares each frame with the raw file of the same index, then seeks one frame further, which
    // must raise EOFError; otherwise the chain has more pages than were written.
    const char* script = R"(
import sys
from PIL import Image
path, count = sys.argv[1], int(sys.argv[2])
image = Image.open(path)
for i in range(count):
    image.seek(i)
    want = open(sys.argv[3 + i], 'rb').read()
    got = image.tobytes()
    if got != want:
        print('page %d differs: %s %s %d/%d bytes' % (i, image.mode, image.size, len(got), len(want)))
        sys.exit(1)
try:
    image.seek(count)
    print('more pages than written')
    sys.exit(1)
except EOFError:
    pass
print('ok')
)";
    for (const FileCase& c : file_cases()) {
        std::string path = temp.file(std::string(c.name) + ".tif");
        ASSERT_TRUE(write_tiff_pages(path, c.pages, c.dpi, c.rows_per_strip, c.byte_order))
            << c.name;
        // With -c, sys.argv[0] is the option itself, so the path is argv[1], the count argv[2] and
        // the raw files start at argv[3].
        std::vector<std::string> args{"/usr/bin/python3", "-c", script, path,
                                      std::to_string(c.pages.size())};
        for (size_t i = 0; i < c.pages.size(); ++i) {
            std::string raw = temp.file(std::string(c.name) + "-" + std::to_string(i) + ".raw");
            // The stream is a temporary that closes at the end of the statement, so the bytes are
            // on disk before the script opens them.
            std::ofstream(raw, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.pages[i].pixels.data()),
                       std::streamsize(c.pages[i].pixels.size()));
            args.push_back(raw);
        }
        kv::test::ToolResult check = kv::test::run_tool(args);
        EXPECT_EQ(check.exit_code, 0) << c.name << ": " << check.out << check.err;
    }
}

} // namespace
