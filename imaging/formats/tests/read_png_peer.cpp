// PNG files from Pillow, netpbm's pamtopng and Python: the header is that of
// the image as it would be read (8-bit samples, low depths expanded, alpha
// composited), the resolution that of pHYs. pngcheck must pass every file
// but the three that libpng reads with a warning, which give headers too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_png.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using codec_test::Report;

// Writes every file of the table into the folder given.
const char* kMaker = R"(import struct, sys, zlib
from PIL import Image
d = sys.argv[1]
def pillow(name, mode, size, data, **kw):
    im = Image.new(mode, size)
    im.putdata(data)
    if mode == 'P':
        im.putpalette(kw.pop('palette'))
    im.save(d + '/' + name, **kw)
w, h = 37, 11
pillow('gray1.png', '1', (w, h), [255 * ((x + y) % 3 == 0) for y in range(h) for x in range(w)])
pillow('pal4.png', 'P', (w, h), [(x + y) % 16 for y in range(h) for x in range(w)], bits=4,
       palette=[v for k in range(16) for v in (k * 16, 255 - k * 16, k * 8)])
pillow('pal8.png', 'P', (w, h), [(x * 7 + y) % 200 for y in range(h) for x in range(w)],
       palette=[v for k in range(200) for v in (k, (k * 3) % 256, 255 - k)])
pillow('rgb300.png', 'RGB', (w, h), [(x, y, x ^ y) for y in range(h) for x in range(w)],
       dpi=(300, 300))
pillow('rgb96.png', 'RGB', (w, h), [(x, y, 9) for y in range(h) for x in range(w)], dpi=(96, 96))
pillow('gray8.png', 'L', (w, h), [x * 6 for y in range(h) for x in range(w)])
pillow('graya.png', 'LA', (w, h), [(x * 6, y * 20) for y in range(h) for x in range(w)])
# netpbm's inputs: 2-bit gray and 16-bit RGBA.
open(d + '/gray2.pgm', 'wb').write(b'P5\n%d %d\n3\n' % (w, h) +
                                   bytes((x + y) % 4 for y in range(h) for x in range(w)))
px = b''.join(struct.pack('>4H', x * 1700, y * 5000, 40000, (x * y * 97) % 65536)
              for y in range(h) for x in range(w))
open(d + '/rgba16.pam', 'wb').write(
    b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (w, h) + px)
# Chunk by chunk.
def chunk(kind, body, crc=None):
    c = zlib.crc32(kind + body) if crc is None else crc
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', c)
def png(name, *extra, ihdr=struct.pack('>IIBBBBB', 4, 3, 8, 0, 0, 0, 0)):
    rows = b''.join(b'\0' + bytes([10, 20, 30, 40]) for _ in range(3))
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + b''.join(extra)
    data += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
    open(d + '/' + name, 'wb').write(data)
png('phys0.png', chunk(b'pHYs', struct.pack('>IIB', 11811, 11811, 0)))
png('phys_wide.png', chunk(b'pHYs', struct.pack('>IIB', 11811, 3780, 1)))
png('warn_srgb.png', chunk(b'gAMA', struct.pack('>I', 100000)), chunk(b'sRGB', b'\0'))
png('warn_phys.png', chunk(b'pHYs', struct.pack('>IIB', 3780, 3780, 1)),
    chunk(b'pHYs', struct.pack('>IIB', 11811, 11811, 1)))
png('warn_text.png', chunk(b'tEXt', b'Title\0cut', crc=0x12345678))
full = open(d + '/phys0.png', 'rb').read()
open(d + '/ihdr_cut.png', 'wb').write(full[:8 + 8 + 7])
open(d + '/iend_only.png', 'wb').write(full[:8] + chunk(b'IEND', b''))
)";

// One row of HeadersOfTheImagesAsRead. The trailing members have defaults, so a row that stops
// after the palette expects resolutions of 0 and no warning. A warning that is not null changes
// the course of the loop: pngcheck is left out, and the status and the report must be those of a
// warning.
struct Case {
    const char* file;
    int width; // Pillow's and netpbm's files are 37 wide, those made by chunks 4
    // Both are meant after the expansion, not as stored: rgba16.png holds four samples of 16 bits
    // and is expected as 3 of 8, while gray1.png stays at 1 bit and gray2.png grows from 2 to 8.
    int bits, samples;
    bool rgb;
    // Entries the header must carry, not those in the file: pal8.png keeps its 200, but pal4.png
    // is expanded to three samples a pixel and so expects 0.
    int palette; // colormap entries, 0 for none
    // pHYs counts pixels per metre, so the expected values are rounded: 11811 x 0.0254 = 299.9994
    // gives 300, and 3780 x 0.0254 = 96.012 gives 96. With unit 0, as in phys0.png, the numbers
    // are a mere aspect ratio and both stay 0.
    int x_dpi = 0, y_dpi = 0;
    const char* warning = nullptr; // libpng's text, for the files it warns about
};

// gtest builds a new fixture for each test, so every test has a folder of its own and runs the
// tools again; no test can depend on files another one changed.
class PNGPeers : public codec_test::QuietReports {
protected:
    void SetUp() override {
        QuietReports::SetUp();
        // The check comes before any tool is run, and a skip in SetUp keeps the test body from
        // running, so a machine without the tools shows skipped tests instead of failed ones.
        if (!kv::test::have_python_modules({"PIL"}) || !kv::test::have_tool("pamtopng") ||
            !kv::test::have_tool("pngcheck")) {
            GTEST_SKIP() << "Pillow, pamtopng or pngcheck missing (scripts/setup.sh installs them)";
        }
        // This has to come first: the script writes gray2.pgm and rgba16.pam, which the pamtopng
        // runs below take as input. A fatal failure here also keeps the test body from running.
        ASSERT_TRUE(kv::test::run_tool({kv::test::python(), "-c", kMaker, dir_.path()}).ok());
        ASSERT_EQ(
            kv::test::run_with_files({"pamtopng"}, dir_.file("gray2.pgm"), dir_.file("gray2.png")),
            0);
        ASSERT_EQ(kv::test::run_with_files({"pamtopng"}, dir_.file("rgba16.pam"),
                                           dir_.file("rgba16.png")),
                  0);
        // The same pixels as rgba16.png with a background colour given, so that the alpha has a
        // colour from the file to be composited on; the header must come out the same for both.
        ASSERT_EQ(kv::test::run_with_files({"pamtopng", "-background=rgb:ff/00/80"},
                                           dir_.file("rgba16.pam"), dir_.file("rgba16_bkgd.png")),
                  0);
    }
    // Gives the header, or null when the file is refused. The file's bytes go to the caller, who
    // needs their number; the storage over them ends with this call, so afterwards the tests ask
    // the header for its values and read no pixels through it.
    std::unique_ptr<RstReadPNGHeader> read(const std::string& name, Bytes& bytes) {
        bytes = kv::test::read_bytes(dir_.file(name));
        // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that gives a result.
        EXPECT_FALSE(bytes.empty()) << name;
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        return std::unique_ptr<RstReadPNGHeader>(RstReadPNG::private_header(&storage));
    }
    kv::test::TempDir dir_{"png"};
};

TEST_F(PNGPeers, HeadersOfTheImagesAsRead) {
    // Some rows turn on one detail. warn_phys.png has two pHYs chunks, 3780 and then 11811, and
    // the 96 shows that the first one stands. phys_wide.png has different values across and down,
    // so swapped axes would show.
    const Case cases[] = {
        {"gray1.png", 37, 1, 1, false, 0},
        {"gray2.png", 37, 8, 1, false, 0},
        {"gray8.png", 37, 8, 1, false, 0},
        {"graya.png", 37, 8, 1, false, 0},
        {"pal4.png", 37, 8, 3, true, 0},
        {"pal8.png", 37, 8, 1, true, 200},
        {"rgba16.png", 37, 8, 3, true, 0},
        {"rgba16_bkgd.png", 37, 8, 3, true, 0},
        {"rgb300.png", 37, 8, 3, true, 0, 300, 300},
        {"rgb96.png", 37, 8, 3, true, 0, 96, 96},
        {"phys0.png", 4, 8, 1, false, 0, 0, 0},
        {"phys_wide.png", 4, 8, 1, false, 0, 300, 96},
        {"warn_srgb.png", 4, 8, 1, false, 0, 0, 0, "sRGB: gamma value does not match sRGB"},
        {"warn_phys.png", 4, 8, 1, false, 0, 96, 96, "pHYs: duplicate"},
        {"warn_text.png", 4, 8, 1, false, 0, 0, 0, "tEXt: CRC error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // pngcheck passes every file libpng reads without a warning.
        if (!c.warning) {
            const kv::test::ToolResult check = kv::test::run_tool({"pngcheck", dir_.file(c.file)});
            EXPECT_TRUE(check.ok()) << check.out;
        }
        // The reports gather in the fixture over the whole loop. Without this, the row of
        // warn_phys.png would still see the report of warn_srgb.png, and the comparison with
        // exactly one report would fail.
        reports().clear();
        Bytes bytes;
        const auto h = read(c.file, bytes);
        // Fatal, as the lines below dereference h; a null ends the whole test, not just this row.
        ASSERT_TRUE(h);
        const RstHeader r = h->rst_header();
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.samples, c.samples);
        // The colour type does not follow from the samples: pal8.png has one sample a pixel, an
        // index, and still counts as RGB because its colormap holds colours.
        EXPECT_EQ(r.color_type, c.rgb ? rst_color_type_rgb() : rst_color_type_gray());
        EXPECT_EQ(r.encoding_form, 13);
        EXPECT_EQ(r.has_colormap() ? r.colormap->entries() : 0, c.palette);
        EXPECT_EQ(h->x_resolution(), c.x_dpi);
        EXPECT_EQ(h->y_resolution(), c.y_dpi);
        if (c.warning) {
            // A warning is no refusal: the header is there with all its values, and the status
            // alone tells it from a plain success.
            EXPECT_EQ(h->status(), RstPNGTypes::STATUS_WARNING);
            EXPECT_EQ(reports(), (std::vector<Report>{{RstPNGTypes::STATUS_WARNING,
                                                       std::string("RstReadPNG - ") + c.warning}}));
        } else {
            EXPECT_EQ(h->status(), 1);
            EXPECT_TRUE(reports().empty());
        }
        // libpng read up to the image data, no further.
        EXPECT_GT(h->info()->result(), 33);
        // The lower bound, 33, is the 8 bytes of the signature and the 25 of the IHDR chunk
        // (length 4, kind 4, body 13, CRC 4), so chunks after IHDR have been read too. The upper
        // bound leaves at least the end of the file unread.
        EXPECT_LT(h->info()->result(), int(bytes.size()));
    }
}

TEST_F(PNGPeers, ThePaletteBecomesTheColormap) {
    Bytes bytes;
    const auto h = read("pal8.png", bytes);
    ASSERT_TRUE(h);
    const RstHeader r = h->rst_header();
    ASSERT_TRUE(r.has_colormap());
    // Fatal because the loop goes up to entry 199, whose last byte is at 3 x 199 + 2 = 599; a
    // shorter map would be read past its end.
    ASSERT_EQ(r.colormap->entries(), 200);
    EXPECT_EQ(r.colormap->bits(), 8);
    EXPECT_EQ(r.colormap->components(), 3);
    // The first, second, a middle and the last entry, by the formula kMaker uses for the palette.
    // The multiplied green wraps from entry 86 on: entry 99 is 99, 297 % 256 = 41 and 156.
    for (int k : {0, 1, 99, 199}) {
        const uint8_t* e = r.colormap->values() + 3 * k;
        EXPECT_EQ((Bytes{e[0], e[1], e[2]}),
                  (Bytes{uint8_t(k), uint8_t((k * 3) % 256), uint8_t(255 - k)}))
            << k;
    }
}

TEST_F(PNGPeers, BrokenFilesAreRefused) {
    // ihdr_cut.png is 23 bytes long: the signature, the length and kind of IHDR, and 7 of its 13
    // body bytes. iend_only.png has a good signature but no IHDR, and gray2.pgm, the input of
    // pamtopng, has no PNG signature at all.
    struct Refusal {
        const char* file;
        std::vector<Report> reported;
    } cases[] = {
        // Cut inside IHDR: not a PNG the probe can use, said by no report.
        {"ihdr_cut.png", {}},
        {"iend_only.png", {}},
        {"gray2.pgm", {}},
    };
    for (const Refusal& c : cases) {
        reports().clear();
        Bytes bytes;
        // Nothing below uses the header, so a plain EXPECT will do, and the remaining rows still
        // run after a failure.
        EXPECT_FALSE(read(c.file, bytes)) << c.file;
        EXPECT_EQ(reports(), c.reported) << c.file;
    }
}

} // namespace
