// MRC pages as other readers see them: tiffdump and a Python walk of the
// SubIFDs and their chains give the layout, tiffcp and Pillow read the mask,
// and every stripe holds the bytes of its layer.
#include "imaging/bilevel/ccitt_option.h"
#include "imaging/core/memory_storage.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/tiff/read_tiff.h"
#include "imaging/tiff/tests/mrc_split_fixture.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/tiff_codings.h"
#include "imaging/tiff/write_tiff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

#define REQUIRE_TOOL(name, package)                                                                \
    if (!kv::test::have_tool(name)) {                                                              \
        GTEST_SKIP() << name << " (" << package << ") not installed";                              \
    }

// The size divides evenly for the layers below: 400 lines make four stripes of 100 or two of 200,
// and 600 pixels reduce to 300 or 150.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// Prints every IFD of the file, the page chain and each SubIFD's chain, as
// "<path> <tag>=<values>" lines (rationals as n/d), the path being page<n>
// or page<n>/sub<k>/<i>; writes each IFD's strips into files
// <dir>/<path with / as _>_<strip>.bin.
const char* kWalk = R"(import os, struct, sys
data = open(sys.argv[1], 'rb').read()
out = sys.argv[2]
order = '<' if data[:2] == b'II' else '>'
sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 13: 4}
codes = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 5: 'I', 13: 'I'}
def ifd(at, path):
    n = struct.unpack(order + 'H', data[at:at + 2])[0]
    tags = {}
    for i in range(n):
        e = at + 2 + 12 * i
        tag, typ, count = struct.unpack(order + 'HHI', data[e:e + 8])
        if typ not in sizes:
            continue
        size = sizes[typ] * count
        v = e + 8 if size <= 4 else struct.unpack(order + 'I', data[e + 8:e + 12])[0]
        k = count * (2 if typ == 5 else 1)
        values = struct.unpack(order + codes[typ] * k, data[v:v + size])
        if typ == 5:
            text = ' '.join('%d/%d' % (values[j], values[j + 1]) for j in range(0, k, 2))
        else:
            text = ' '.join(map(str, values))
        tags[tag] = list(values)
        print('%s %d=%s' % (path, tag, text))
    for s, (o, c) in enumerate(zip(tags.get(273, []), tags.get(279, []))):
        open(os.path.join(out, '%s_%d.bin' % (path.replace('/', '_'), s)), 'wb').write(data[o:o + c])
    for k, sub in enumerate(tags.get(330, [])):
        i = 0
        while sub:
            sub = ifd(sub, '%s/sub%d/%d' % (path, k, i))
            i += 1
    return struct.unpack(order + 'I', data[at + 2 + 12 * n:at + 6 + 12 * n])[0]
at = struct.unpack(order + 'I', data[4:8])[0]
page = 1
while at:
    at = ifd(at, 'page%d' % page)
    page += 1
)";

// Pillow's raw components of a JPEG stream (draft('YCbCr') keeps them as
// coded: here the Lab of the layer), written next to it.
const char* kDraft = R"(import io, sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(io.BytesIO(open(path, 'rb').read()))
    im.draft('YCbCr', im.size)
    open(path + '.raw', 'wb').write(im.tobytes())
)";

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The output of kWalk. has() needs the complete value list of a tag, because it matches up to the
// newline. Where a value is not known beforehand, such as the offsets of tag 330, the tests search
// `text` for a prefix instead.
struct Walk {
    std::string text;
    bool has(const std::string& line) const { return text.find(line + "\n") != std::string::npos; }
};

TEST(TIFFWriteMRCPeer, ThreeLayersLaidOutAndHeldAsAReaderFindsThem) {
    REQUIRE_TOOL("tiffdump", "libtiff-tools");
    ASSERT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
    StatusCapture capture;
    ScopedLayerSplit split;
    kv::test::TempDir temp;
    Page page = make_page(kWidth, kHeight, 3, 41);
    std::string path = temp.file("mrc.tif");
    RstMMROption mmr(1, 0, 0);
    RstEncodeJPEGOption jpeg(75, RST_JPEG_SAMPLING_420);
    // Mode 0 writes all three layers in stripes of 100 lines: the mask with the MMR option, the
    // background as JPEG at half the resolution (the 2), and the foreground uncompressed at full
    // resolution (the null option and the 1).
    RstWriteTIFFMRCOption option(0, 300, 300, 100, &mmr, &jpeg, nullptr, 2, 1);
    RstRoot* reader = RstReadRawFromByteArray::create(page.pixels.data(), page.header(), kWidth * 3,
                                                      false, false);
    ASSERT_TRUE(write_tiff_page(path, reader, option));

    kv::test::ToolResult walk_run =
        kv::test::run_tool({kv::test::python(), "-c", kWalk, path, temp.path()});
    ASSERT_TRUE(walk_run.ok()) << walk_run.err;
    // The tags are checked by number. 34732 is ImageLayer, whose first value names the layer: 1
    // background, 2 mask, 3 foreground. 254=18 is the sum of 16, the mixed raster mark, and 2, a
    // page of a multi-page file. 262=0 is WhiteIsZero and 259=4 is Group 4 coding.
    Walk walk{walk_run.out};
    // The mask page.
    for (const char* line : {"page1 254=18", "page1 34732=2 1", "page1 262=0", "page1 259=4",
                             "page1 256=600", "page1 257=400"}) {
        EXPECT_TRUE(walk.has(line)) << line << "\n" << walk.text;
    }
    EXPECT_NE(walk.text.find("page1 330="), std::string::npos);
    EXPECT_FALSE(walk.has("page2 254=18")) << "one page";
    // Background stripes, chained behind SubIFDs[0].
    const char* y_positions[] = {"0/1", "357913941/1073741824", "1431655765/2147483648", "1/1"};
    for (int i = 0; i < 4; ++i) {
        std::string b = "page1/sub0/" + std::to_string(i) + " ";
        // A background stripe covers 100 page lines at half resolution, so it is 300 by 50 pixels
        // at 150 dpi. Its position is the same as that of the foreground stripe, since positions
        // are in inches and not in pixels.
        for (std::string line : {b + "34732=1 " + std::to_string(i + 1), b + "256=300",
                                 b + "257=50", b + "254=0", b + "282=150/1", b + "283=150/1",
                                 b + "286=0/1", b + "287=" + y_positions[i], b + "259=7"}) {
            EXPECT_TRUE(walk.has(line)) << line << "\n" << walk.text;
        }
        std::string f = "page1/sub1/" + std::to_string(i) + " ";
        for (std::string line :
             {f + "34732=3 " + std::to_string(i + 1), f + "256=600", f + "257=100", f + "282=300/1",
              f + "287=" + y_positions[i], f + "259=1"}) {
            EXPECT_TRUE(walk.has(line)) << line << "\n" << walk.text;
        }
    }
    // Stripes are counted from 0, so index 4 would be a fifth one. The trailing space ends the
    // path, so that the search matches this very IFD.
    EXPECT_EQ(walk.text.find("page1/sub0/4 "), std::string::npos) << "four background stripes";
    EXPECT_EQ(walk.text.find("page1/sub1/4 "), std::string::npos) << "four foreground stripes";

    // tiffdump finds the stripe IFDs where SubIFDs points.
    kv::test::ToolResult dump = kv::test::run_tool({"tiffdump", path});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    // tiffdump prints the values of a tag between '<' and '>', so the text between the first such
    // pair after the tag's name holds the two offsets, background first.
    size_t sub = dump.out.find("SubIFD (330)");
    ASSERT_NE(sub, std::string::npos) << dump.out;
    std::string offsets = dump.out.substr(dump.out.find('<', sub) + 1);
    std::istringstream in(offsets.substr(0, offsets.find('>')));
    uint32_t first_background = 0, first_foreground = 0;
    in >> first_background >> first_foreground;
    // With -o tiffdump starts at the IFD at the given offset. The widths tell the layers apart:
    // 300 for the reduced background, 600 for the foreground.
    kv::test::ToolResult child =
        kv::test::run_tool({"tiffdump", "-o", std::to_string(first_background), path});
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_NE(child.out.find("ImageWidth (256) LONG (4) 1<300>"), std::string::npos) << child.out;
    child = kv::test::run_tool({"tiffdump", "-o", std::to_string(first_foreground), path});
    EXPECT_NE(child.out.find("ImageWidth (256) LONG (4) 1<600>"), std::string::npos) << child.out;

    // Every stripe holds its layer: the foreground byte for byte, the
    // background as the JPEG writer codes that stripe in memory.
    std::vector<uint8_t> lab = lab_of(page.pixels, kWidth, kHeight);
    // The stripes are coded again in memory and compared as whole files, so the option has to give
    // the resolution of the reduced layer, 300 / 2 = 150 dpi, and not that of the page.
    RstWriteTIFFOption stripe_page(150, 150, 0, 0);
    std::vector<std::string> backgrounds;
    for (int i = 0; i < 4; ++i) {
        // The name kWalk gives to strip 0 of stripe i behind the second SubIFD: the IFD's path
        // with '_' for '/', then the strip number. The comparison below is wrapped in EXPECT_TRUE,
        // so a mismatch prints this name and not thousands of bytes.
        std::string name = "page1_sub1_" + std::to_string(i) + "_0.bin";
        EXPECT_TRUE(file_bytes(temp.file(name)) ==
                    scaled_stripe(lab, kWidth, 100 * i, 100, kWidth, 100))
            << name;
        std::vector<uint8_t> stripe = scaled_stripe(lab, kWidth, 100 * i, 100, 300, 50);
        RstHeader h(300, 50, 8, 3, rst_color_type_itulab());
        // Derives the JPEG options from the same coding option that the page was written with. Any
        // difference in quality, sampling or resolution would change the bytes and fail the exact
        // comparison.
        RstWriteJPEGOption o = rst_tiff_jpeg_strip_option(stripe_page, &jpeg, h);
        MemoryOutputStorage memory;
        RstRoot* lines = RstReadRawFromByteArray::create(stripe.data(), h, 900, false, false);
        ASSERT_EQ(rst_run_writer(RstWriteJPEG::create(lines, &memory, &o, 0)), 1);
        std::string jpeg_name = temp.file("page1_sub0_" + std::to_string(i) + "_0.bin");
        EXPECT_TRUE(file_bytes(jpeg_name) == storage_bytes(memory)) << jpeg_name;
        backgrounds.push_back(jpeg_name);
    }
    // One Python run handles the four stripes. kDraft puts the result for each next to its input,
    // with ".raw" added to the name.
    std::vector<std::string> draft{kv::test::python(), "-c", kDraft};
    draft.insert(draft.end(), backgrounds.begin(), backgrounds.end());
    kv::test::ToolResult d = kv::test::run_tool(draft);
    ASSERT_TRUE(d.ok()) << d.err;
    // The byte comparison above only shows that two of our own paths agree. Here an independent
    // decoder has to arrive at the layer's Lab values, within the loss that JPEG brings.
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> stripe = scaled_stripe(lab, kWidth, 100 * i, 100, 300, 50);
        EXPECT_GE(kv::test::psnr(file_bytes(backgrounds[size_t(i)] + ".raw"), stripe), 30.0) << i;
    }
    // Our reader reads the first background stripe where SubIFDs points.
    std::vector<uint8_t> file = file_bytes(path);
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&storage, 1, 2));
    // Child 0 is the first SubIFD, the head of the background chain. Both the page header and the
    // child are checked before the child is handed to the reader.
    ASSERT_TRUE(h && h->child(0));
    std::vector<uint8_t> ours = all_lines(RstReadTIFF::create(&storage, h->child(0)));
    EXPECT_GE(kv::test::psnr(ours, scaled_stripe(lab, kWidth, 0, 100, 300, 50)), 30.0);

    // The mask page as tiffcp and Pillow read it: the split's mask (Pillow
    // gives 1 for white).
    std::vector<uint8_t> mask = mask_of(lab, kWidth, kHeight);
    // The mask page is WhiteIsZero, the opposite of what Pillow delivers, so all bits are flipped.
    // Whole bytes can be flipped because 600 pixels fill 75 bytes exactly and leave no padding
    // bits at the end of a line.
    for (uint8_t& b : mask) {
        b = uint8_t(~b);
    }
    std::string plain = temp.file("mask.tif");
    kv::test::ToolResult copy = kv::test::run_tool({"tiffcp", "-c", "none", path, plain});
    ASSERT_EQ(copy.exit_code, 0) << copy.err;
    // The mask is read twice, straight from the MRC file and from tiffcp's uncompressed copy, and
    // both must match bit for bit, as Group 4 coding is lossless.
    for (const std::string& read : {path, plain}) {
        kv::test::PillowPage got = kv::test::pillow_read(read);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.mode, "1") << read;
        EXPECT_TRUE(got.bytes == mask) << read;
    }
}

// Writes two pages with two layers each through one manager, the first from an MRC option and the
// second from a plain option with the MRC fields set by hand. It checks that each page has a
// single SubIFD chain and that the pages stay apart.
TEST(TIFFWriteMRCPeer, TwoLayerModesAndASecondPage) {
    REQUIRE_TOOL("tiffinfo", "libtiff-tools");
    StatusCapture capture;
    ScopedLayerSplit split;
    kv::test::TempDir temp;
    Page page = make_page(kWidth, kHeight, 3, 42);
    std::string path = temp.file("pages.tif");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    BufferedFileOutputStorage storage(f);
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    RstMMROption mmr(1, 0, 0);
    // Mode 2 (mask and background, uncompressed at a quarter of the
    // resolution), then a plain option marked as an MRC page (mode 1: mask
    // and foreground).
    RstWriteTIFFMRCOption back(2, 300, 300, 200, &mmr, nullptr, nullptr, 4, 1);
    RstWriteTIFFOption plain(300, 300, 0, 0);
    // These two fields turn the plain option into a mask page: 18 has the mixed raster bit set,
    // and layer 2 is the mask. The 0 is not what ends up in the file, where ImageLayer is expected
    // to be 2 2 on this page.
    plain.new_subfile_type = 18;
    plain.image_layer = {2, 0};
    // Pointers keep the first option whole. Copied into an array of RstWriteTIFFOption it would be
    // cut down to its base and lose its MRC settings.
    const RstWriteTIFFOption* options[] = {&back, &plain};
    for (const RstWriteTIFFOption* option : options) {
        RstRoot* reader = RstReadRawFromByteArray::create(page.pixels.data(), page.header(),
                                                          kWidth * 3, false, false);
        EXPECT_EQ(rst_run_writer(rst_write_tiff_create(reader, m, option)), 1)
            << ::testing::PrintToString(capture.texts) << ::testing::PrintToString(capture.codes);
    }
    // The order matters: the manager is released while the storage is still open, then the storage
    // is flushed and closed, and after that the tools open the file by its path.
    ASSERT_EQ(RstWriteMultiPageManager::release(m), 1);
    storage.flush();
    storage.close();

    kv::test::ToolResult walk_run =
        kv::test::run_tool({kv::test::python(), "-c", kWalk, path, temp.path()});
    ASSERT_TRUE(walk_run.ok()) << walk_run.err;
    Walk walk{walk_run.out};
    // The second page has one foreground stripe of the full 600 by 400 pixels. Its 254=16 is the
    // mixed raster mark without the 2 for a page, since it is a layer and not a page of its own.
    for (const char* line :
         {"page1 262=0", "page1 34732=2 1", "page1/sub0/0 34732=1 1", "page1/sub0/1 34732=1 2",
          "page2 262=0", "page2 34732=2 2", "page2 259=1", "page2/sub0/0 34732=3 1",
          "page2/sub0/0 254=16", "page2/sub0/0 256=600", "page2/sub0/0 257=400"}) {
        EXPECT_TRUE(walk.has(line)) << line << "\n" << walk.text;
    }
    // A quarter of the page's 300 dpi.
    EXPECT_TRUE(walk.has("page1/sub0/0 282=75/1")) << walk.text;
    // The number after "sub" is the position in SubIFDs and not the layer. With no foreground on
    // this page the background is sub0 alone, while on the second page, which has no background,
    // the foreground takes sub0.
    EXPECT_EQ(walk.text.find("page1/sub1"), std::string::npos) << "one SubIFD";
    // Uncompressed stripes are the layer scaled by nearest neighbour, byte
    // for byte.
    std::vector<uint8_t> lab = lab_of(page.pixels, kWidth, kHeight);
    // 400 lines in stripes of 200 make two. Each is reduced by 4 in both directions, to 150 by 50
    // pixels.
    for (int i = 0; i < 2; ++i) {
        std::string name = "page1_sub0_" + std::to_string(i) + "_0.bin";
        EXPECT_TRUE(file_bytes(temp.file(name)) ==
                    scaled_stripe(lab, kWidth, 200 * i, 200, kWidth / 4, 50))
            << name;
    }
    EXPECT_EQ(walk.text.find("page2/sub1"), std::string::npos) << "one SubIFD";
    EXPECT_EQ(walk.text.find("page2/sub0/1 "), std::string::npos) << "one stripe";
    // Both pages of the main chain must decode in libtiff without a message, including the second
    // one, whose mask is uncompressed.
    kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.err, "");
}

} // namespace
