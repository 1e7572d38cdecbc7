// CCITT and PackBits coding against libtiff's tools and Pillow: strips that
// tiffcp and Pillow make decode to the source bits through our decoders, our
// MMR, MH and MR strips equal libtiff's byte for byte, and pages our TIFF
// writer codes come back exactly through tiffcp -c none and Pillow.
#include "imaging/bilevel/tests/ccitt_support.h"

#include <memory>

#include "imaging/core/memory_storage.h"
#include "imaging/core/unpackbits.h"
#include "imaging/tiff/write_tiff.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ccitt_test;

// The system's Python, which has Pillow from python3-pil.
const char* const kPython = "/usr/bin/python3";

// The import itself is the probe, so a Python without the package counts as having no Pillow and
// the tests that need it skip instead of failing.
bool have_pillow() {
    return kv::test::run_tool({kPython, "-c", "import PIL"}).ok();
}

// Both tools are asked for together: tiffcp codes and unpacks the strips, and tiffinfo -D reads a
// written file through.
bool have_peers() {
    return kv::test::have_tool("tiffcp") && kv::test::have_tool("tiffinfo");
}

// The widths pick the edges of a row: 1 and 13 leave 7 and 3 pad bits in the last byte, 1728 fills
// exactly 216 bytes, and 2550 leaves 2 pad bits and is longer than the standard make-up codes
// reach, so its all-black line needs an extended one. Pillow's test counts on there being four
// pages.
std::vector<Page> test_pages() {
    return {text_page(1, 23, 1), text_page(13, 41, 2), text_page(1728, 60, 3),
            text_page(2550, 45, 4)};
}

// tiffcp's copy of a raw page under the given -c argument, as one strip.
bool tiffcp(const kv::test::TempDir& dir, const Bytes& tiff, const std::string& how, TiffStrip& out,
            const std::vector<std::string>& extra = {}) {
    std::string in = dir.file("in.tif"), res = dir.file("out.tif");
    kv::test::write_bytes(in, tiff);
    std::vector<std::string> argv{"tiffcp", "-c", how};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The rows-per-strip value is far above the tallest test page (60 rows), which keeps the
    // output to the single strip that decode_strip expects.
    argv.insert(argv.end(), {"-r", "100000", in, res});
    kv::test::ToolResult r = kv::test::run_tool(argv);
    EXPECT_TRUE(r.ok()) << how << ": " << r.err;
    // Both file names are reused by later calls on the same directory, so the run's result is
    // tested before the parse; otherwise a failed run could be judged by an earlier call's
    // out.tif.
    return r.ok() && parse_tiff(kv::test::read_bytes(res), out);
}

// Our decoder with the reading options of the strip's Compression and
// Group3Options.
Bytes decode_strip(const TiffStrip& t) {
    EXPECT_EQ(t.strips, 1u);
    EXPECT_EQ(t.fill_order, 1u);
    int w = int(t.width), h = int(t.height);
    // Bits 1 and 2 of Group3Options: uncompressed mode, and fill bits that end each EOL on a byte
    // boundary. Bit 0, two-dimensional coding, picks the branch below. For t4 = 5 the strip is
    // two-dimensional with b1 = 0 and b2 = 1.
    int b1 = t.t4 >> 1 & 1, b2 = t.t4 >> 2 & 1;
    // Compression 2 has no EOLs and begins each row on a byte boundary, so its option differs from
    // the Compression 3 one below in the third argument, and its fifth is fixed at 1 instead of
    // following b2.
    if (t.compression == 2) {
        RstMHOption o(0, 0, 0, 0, 1);
        return join(decode(Kind::MH, w, h, t.data, &o).rows);
    }
    // This test must come before the plain Compression 3 one, which would otherwise take
    // two-dimensional strips as MH.
    if (t.compression == 3 && (t.t4 & 1)) {
        RstMROption o(1, b1, 0, b2, 0);
        return join(decode(Kind::MR, w, h, t.data, &o).rows);
    }
    if (t.compression == 3) {
        RstMHOption o(1, b1, 1, 0, b2);
        return join(decode(Kind::MH, w, h, t.data, &o).rows);
    }
    if (t.compression == 4) {
        return join(decode(Kind::MMR, w, h, t.data).rows);
    }
    if (t.compression == 32773) {
        int rb = (w + 7) / 8;
        // The code is handed over in pieces of 97 bytes, so a PackBits packet may be split between
        // two reads.
        RstHeader hd(w, h, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_PACKBITS);
        RstNodePtr node(RstUnPackBits::create(ChunkReader::create(hd, t.data, 97)));
        Bytes out;
        Bytes line(size_t(rb), 0);
        auto* r = node.as<RstRead>();
        // With no reader the loop is skipped and the empty result fails the caller's comparison.
        // The full row is appended for any positive count, since line is sized to one row.
        while (r && r->read(line.data()) > 0) {
            out.insert(out.end(), line.begin(), line.end());
        }
        return out;
    }
    ADD_FAILURE() << "compression " << t.compression;
    return {};
}

// Clears the pad bits after each row's last pixel.
Bytes masked(Bytes rows, int width) {
    // For width 13 a row has 2 bytes and the mask is 0xF8, applied to bytes 1, 3, 5 and so on.
    // Widths divisible by 8 must skip this: the shift would be 8, the mask 0, and the last 8
    // pixels of each row would be lost.
    int rb = (width + 7) / 8;
    if (width % 8) {
        uint8_t mask = uint8_t(0xFF << (8 - width % 8));
        for (size_t i = size_t(rb - 1); i < rows.size(); i += size_t(rb)) {
            rows[i] &= mask;
        }
    }
    return rows;
}

TEST(CCITTPeer, StripsMadeByTiffcpDecodeToTheSourceBits) {
    if (!have_peers()) {
        GTEST_SKIP() << "libtiff tools missing (scripts/setup.sh installs libtiff-tools)";
    }
    kv::test::TempDir dir("kv-ccitt");
    for (const Page& page : test_pages()) {
        Bytes raw = write_tiff(page, 1, 0, 200);
        // Together these names cover one- and two-dimensional Group 3 with and without fill, Group
        // 4 and PackBits.
        for (std::string how : {"g3", "g3:fill", "g3:2d", "g3:2d:fill", "g4", "packbits"}) {
            TiffStrip t;
            ASSERT_TRUE(tiffcp(dir, raw, how, t)) << how;
            EXPECT_EQ(decode_strip(t), page.bits) << how << " width " << page.width;
        }
    }
}

TEST(CCITTPeer, StripsMadeByPillowDecodeLikeLibtiffDecodesThem) {
    if (!have_peers() || !have_pillow()) {
        GTEST_SKIP() << "libtiff tools or Pillow missing (libtiff-tools, python3-pil)";
    }
    kv::test::TempDir dir("kv-ccitt");
    int compared = 0;
    for (const Page& page : test_pages()) {
        for (std::string how : {"tiff_ccitt", "group3", "group4"}) {
            std::string pbm = dir.file("page.pbm"), tif = dir.file("pil.tif");
            // A P4 file holds rows padded to whole bytes, highest bit first, with 1 for black.
            // That is the layout of Page::bits, so the bits follow the header unchanged.
            std::string head =
                "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
            Bytes file(head.begin(), head.end());
            file.insert(file.end(), page.bits.begin(), page.bits.end());
            kv::test::write_bytes(pbm, file);
            kv::test::ToolResult r = kv::test::run_tool(
                {kPython, "-c",
                 "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                 "im.save(sys.argv[2], compression=sys.argv[3])",
                 pbm, tif, how});
            ASSERT_TRUE(r.ok()) << r.err;
            TiffStrip pil;
            ASSERT_TRUE(parse_tiff(kv::test::read_bytes(tif), pil));
            if (pil.strips != 1) {
                continue; // Pillow chose several strips: nothing to compare as one
            }
            // libtiff's own reading of the file is the reference.
            TiffStrip plain;
            ASSERT_TRUE(tiffcp(dir, kv::test::read_bytes(tif), "none", plain));
            // Only pixels are compared; the pad bits are cleared on both sides because the two
            // decoders need not agree on them.
            EXPECT_EQ(masked(decode_strip(pil), page.width), masked(plain.data, page.width))
                << how << " width " << page.width;
            ++compared;
        }
    }
    // Four pages in three codings make 12. Without this count, files skipped above for having
    // several strips would let the test pass with nothing compared.
    EXPECT_EQ(compared, 12) << "every Pillow file was one strip";
}

TEST(CCITTPeer, OurStripsEqualLibtiffsByteForByte) {
    if (!have_peers()) {
        GTEST_SKIP() << "libtiff tools missing";
    }
    kv::test::TempDir dir("kv-ccitt");
    for (const Page& page : test_pages()) {
        // The resolution matters to the g3:2d case, whose last option value is 2 at 100 dpi and 4
        // at 200, so one dpi alone would leave the other value untested.
        for (uint32_t dpi : {100u, 200u}) {
            Bytes raw = write_tiff(page, 1, 0, dpi);
            struct Case {
                const char* how;
                Kind kind;
                // Held through the base class, but encode casts it back by kind, so the option's
                // type and the kind in a row must belong together.
                std::unique_ptr<RstCCITTBWOption> option;
            };
            Case cases[] = {
                {"g4", Kind::MMR, std::make_unique<RstMMROption>(1, 0, 0)},
                {"g3", Kind::MH, std::make_unique<RstMHOption>(0, 0, 1, 0, 0)},
                {"g3:fill", Kind::MH, std::make_unique<RstMHOption>(0, 0, 1, 0, 1)},
                {"g3:2d", Kind::MR, std::make_unique<RstMROption>(0, 0, 0, 0, dpi <= 100 ? 2 : 4)},
            };
            for (const Case& c : cases) {
                TiffStrip t;
                ASSERT_TRUE(tiffcp(dir, raw, c.how, t));
                EXPECT_EQ(hex(encode(page, c.kind, c.option.get())), hex(t.data))
                    << c.how << " width " << page.width << " at " << dpi << " dpi";
            }
        }
    }
}

TEST(CCITTPeer, PagesOurWriterCodesComeBackExactly) {
    if (!have_peers() || !have_pillow()) {
        GTEST_SKIP() << "libtiff tools or Pillow missing (libtiff-tools, python3-pil)";
    }
    kv::test::TempDir dir("kv-ccitt");
    struct Case {
        // For Compression 3, t4 runs through 0, 4, 1 and 5: bit 0 makes the strip two-dimensional
        // and bit 2 adds the fill bits.
        uint32_t compression, t4;
    } cases[] = {{2, 0}, {3, 0}, {3, 4}, {3, 1}, {3, 5}, {4, 0}, {32773, 0}};
    for (const Page& page : test_pages()) {
        for (const Case& c : cases) {
            Bytes ours = write_tiff(page, c.compression, c.t4, 200);
            TiffStrip mine;
            ASSERT_TRUE(parse_tiff(ours, mine));
            EXPECT_EQ(mine.compression, c.compression);
            EXPECT_EQ(mine.photometric, 0u) << "1 is black";
            // libtiff: every strip decodes without complaint, to our bits.
            std::string path = dir.file("ours.tif");
            kv::test::write_bytes(path, ours);
            kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
            EXPECT_TRUE(info.ok()) << info.err;
            // The message text is searched as well as the exit status, and leaving out the first
            // letter matches both "Error" and "error".
            EXPECT_EQ(info.err.find("rror"), std::string::npos) << info.err;
            TiffStrip plain;
            ASSERT_TRUE(tiffcp(dir, ours, "none", plain));
            EXPECT_EQ(masked(plain.data, page.width), masked(page.bits, page.width))
                << "compression " << c.compression << " t4 " << c.t4 << " width " << page.width;
            // Pillow: a WhiteIsZero page reads as 0 for black.
            kv::test::ToolResult pil = kv::test::run_tool(
                {kPython, "-c",
                 "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                 "sys.stdout.write(im.convert('1').tobytes().hex())",
                 path});
            ASSERT_TRUE(pil.ok()) << pil.err;
            Bytes inverted = page.bits;
            // Inverting also turns the zero pad bits into ones, so the comparison below has to
            // mask after this step.
            for (uint8_t& b : inverted) {
                b = uint8_t(~b);
            }
            EXPECT_EQ(pil.out.size(), inverted.size() * 2);
            Bytes got;
            // Two hex digits make one byte. The bound i + 1 stops before a lone last digit, which
            // the size check above has already reported.
            for (size_t i = 0; i + 1 < pil.out.size(); i += 2) {
                got.push_back(uint8_t(std::stoi(pil.out.substr(i, 2), nullptr, 16)));
            }
            EXPECT_EQ(masked(got, page.width), masked(inverted, page.width))
                << "Pillow, compression " << c.compression << " t4 " << c.t4;
        }
    }
}

} // namespace
