// TIFF files as other programs write them, read by the page readers and
// compared with libtiff: every page's samples with what libtiff decodes of
// `tiffcp -c none` of the file (JPEG pages with djpeg's decoding of each
// strip and its tables), and size, photometric interpretation, resolution
// and page count with tiffinfo's report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/libtiff_page.h"
#include "tests/support/page_generator.h"
#include "tests/support/pnm.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"

using kv::test::TiffBuilder;
using namespace rst_tiff;

namespace {

// ---------------------------------------------------------------------------
// Source pages

struct Kind {
    const char* name;
    // Samples per pixel. source_pixels() looks only at whether this is 3, so a palette page gets
    // one index per pixel from the same generator as a gray page.
    uint16_t samples;
    uint16_t bits;
    // The TIFF PhotometricInterpretation value: 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette.
    // It goes into the file's tag but does not change the samples that source_pixels() makes.
    uint16_t photometric;
};

// The two 1-bit kinds get identical bytes for the same size and seed, and only the tag differs. A
// 1 bit is therefore black in kBilevel and white in kBilevelBlackIsZero, so the second page looks
// like the negative of the first.
const Kind kBilevel{"1-bit", 1, 1, 0};
const Kind kBilevelBlackIsZero{"1-bit black is zero", 1, 1, 1};
const Kind kGray{"gray", 1, 8, 1};
const Kind kRGB{"RGB", 3, 8, 2};
const Kind kPalette{"palette", 1, 8, 3};
const Kind kGray16{"16-bit", 1, 16, 1};

// The packed lines of a page of the kind.
std::vector<uint8_t> source_pixels(const Kind& k, int width, int height, int seed) {
    // For palette pages these gray values serve as indices into palette_colormap(), so they can be
    // returned unchanged below like any other 8-bit page.
    std::vector<uint8_t> gray = kv::test::make_page(width, height, k.samples == 3 ? 3 : 1, seed);
    if (k.bits == 8) {
        return gray;
    }
    std::vector<uint8_t> out;
    if (k.bits == 16) {
        for (size_t i = 0; i < gray.size(); ++i) {
            // Multiplying by 257 spreads 0..255 over 0..65535 with equal high and low bytes, and
            // the XOR with a value of 0..250 then disturbs the low byte alone. For gray 128 at i =
            // 1 that is 0x8080 ^ 138 = 0x800A. Without it both bytes of a sample would be equal
            // and a reader that swapped them would still pass.
            uint16_t v = uint16_t(gray[i] * 257 ^ (i * 7919 % 251));
            // The low byte goes first.
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
        return out;
    }
    // Each line is padded to whole bytes: 13 pixels take 2 bytes and 2550 take 319.
    const int row = (width + 7) / 8;
    // Starting from zeros matters beyond the white pixels: the padding bits after the last pixel
    // stay 0, and the T.85 and fax2tiff tests compare whole bytes with these lines.
    out.assign(size_t(row) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (gray[size_t(y) * width + x] < 128) {
                // The leftmost pixel is the high bit of its byte. Pixel 9, for example, sets 0x80
                // >> 1 = 0x40 in byte 1. Dark pixels, below 128, become 1 bits, which is also the
                // sense of a P4 file.
                out[size_t(y) * row + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

// Builds the map in the order of the ColorMap tag: 256 reds, then 256 greens, then 256 blues, 16
// bits each. The three ramps differ, so mixed-up channels show: entry 1 is red 1 * 257, green 254
// * 257 and blue 7 * 257. Factors of 257 make the high byte equal to the 8-bit value, so
// check_file() can compare after a shift by 8.
std::vector<uint16_t> palette_colormap() {
    std::vector<uint16_t> map(768);
    for (int i = 0; i < 256; ++i) {
        map[i] = uint16_t(i * 257);
        map[256 + i] = uint16_t((255 - i) * 257);
        map[512 + i] = uint16_t((i * 7 % 256) * 257);
    }
    return map;
}

// An uncompressed TIFF of the page, made byte by byte (independent of the
// library's writers), 300 dpi, one strip.
void write_source(const std::string& path, const Kind& k, int width, int height, int seed) {
    TiffBuilder b;
    std::vector<TiffBuilder::Entry> extra;
    // A palette page needs its colour map as an additional tag; the other kinds pass an empty
    // list.
    if (k.photometric == 3) {
        extra.push_back(b.shorts(kTagColorMap, palette_colormap()));
    }
    // Rows per strip equals the height, which makes the single strip hold the whole page. The 1
    // before the strips is the TIFF compression value for uncompressed data.
    b.add_page(uint32_t(width), uint32_t(height), k.samples, k.bits, k.photometric, 1,
               {source_pixels(k, width, height, seed)}, uint32_t(height), extra);
    b.write(path);
}

// ---------------------------------------------------------------------------
// The peers

// One page as tiffinfo reports it.
struct TiffInfo {
    uint32_t width = 0, height = 0;
    std::string photometric;
    double x_resolution = 0, y_resolution = 0;
    std::string unit;
};

// tiffinfo's report of every page of the file, from one run.
std::vector<TiffInfo> tiffinfo_pages(const std::string& path) {
    // The exit status is not looked at here. A report without any "TIFF Directory" heading gives
    // an empty list, which check_file() notices through the page count and through its bounds
    // check before indexing.
    kv::test::ToolResult r = kv::test::run_tool({"tiffinfo", path});
    const std::string& t = r.out;
    size_t at = 0;
    std::vector<size_t> starts;
    while ((at = t.find("TIFF Directory", at)) != std::string::npos) {
        // Stepping one character past the heading keeps the next search from finding the same one
        // again.
        starts.push_back(at++);
    }
    std::vector<TiffInfo> pages;
    for (size_t page = 0; page < starts.size(); ++page) {
        // Each page's text runs from its own heading to the next one, or to the end of the report
        // for the last page, so a field missing from one page cannot be picked up from the next.
        const std::string d = t.substr(
            starts[page], (page + 1 < starts.size() ? starts[page + 1] : t.size()) - starts[page]);
        // Returns what follows the first occurrence of the name up to the end of its line, or an
        // empty string if the name is absent. If no newline follows, the length is huge and
        // substr() stops at the end of the text.
        auto field = [&](const std::string& name) {
            size_t p = d.find(name);
            if (p == std::string::npos) {
                return std::string();
            }
            size_t e = d.find('\n', p);
            return d.substr(p + name.size(), e - p - name.size());
        };
        TiffInfo info;
        // tiffinfo prints width and length on one line, so this field still contains "Image
        // Length: ..." after the number. %u stops at the first character that is no digit, and an
        // absent field leaves the 0 from the initializer.
        std::sscanf(field("Image Width: ").c_str(), "%u", &info.width);
        std::sscanf(field("Image Length: ").c_str(), "%u", &info.height);
        info.photometric = field("Photometric Interpretation: ");
        std::string res = field("Resolution: ");
        char unit[64] = {};
        // Two conversions are enough, because a resolution may come without a unit; the unit
        // string then stays empty and check_file() takes the numbers as they are. The 63 in the
        // format leaves room for the terminating zero in the 64-byte buffer.
        if (std::sscanf(res.c_str(), "%lf, %lf %63s", &info.x_resolution, &info.y_resolution,
                        unit) >= 2) {
            info.unit = unit;
        }
        pages.push_back(info);
    }
    return pages;
}

// Turns tiffinfo's wording back into the tag value. The match is exact, and a wording not in the
// table gives 999, which none of the listed interpretations has, so the comparison fails instead
// of passing by accident.
uint32_t photometric_of(const std::string& name) {
    static const std::map<std::string, uint32_t> names = {
        {"min-is-white", 0}, {"min-is-black", 1},
        {"RGB color", 2},    {"palette color (RGB from colormap)", 3},
        {"YCbCr", 6},        {"separated", 5}};
    auto it = names.find(name);
    return it == names.end() ? 999u : it->second;
}

// libtiff's samples of a page: through `tiffcp -c none` of the file.
kv::test::LibtiffPage libtiff_samples(const std::string& path, int page, kv::test::TempDir& temp) {
    // The number in the name lets several calls share one temporary directory without normally
    // writing over each other's result.
    std::string none = temp.file("none-" + std::to_string(std::rand()) + ".tif");
    kv::test::ToolResult r = kv::test::run_tool({"tiffcp", "-c", "none", path, none});
    if (!r.ok()) {
        // A failure of tiffcp is handed back inside the page, with the tool's own message in the
        // error field, so that the caller can assert on it and print it.
        kv::test::LibtiffPage p;
        p.error = r.err;
        return p;
    }
    return kv::test::libtiff_page(none, page);
}

// libjpeg's fixed-point YCbCr to RGB (jdcolor.c), for comparing our
// YCbCr lines with djpeg's RGB.
std::vector<uint8_t> ycbcr_to_rgb(const std::vector<uint8_t>& ycc) {
    // Scales a coefficient to 16 fractional bits, rounded to nearest: 1.402 * 65536 + 0.5 is cut
    // to 91881.
    auto fix = [](double x) { return int32_t(x * 65536 + 0.5); };
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    std::vector<uint8_t> rgb(ycc.size());
    // Works on whole triples; one or two leftover bytes at the end would stay 0 in the result.
    for (size_t i = 0; i + 2 < ycc.size(); i += 3) {
        int y = ycc[i], cb = ycc[i + 1] - 128, cr = ycc[i + 2] - 128;
        // Adding 32768, half of 65536, before the shift rounds to nearest. With y = 100 and cr =
        // 100 the product is 9188100, the shift gives 140 and red becomes 240.
        rgb[i] = clamp(y + ((fix(1.40200) * cr + 32768) >> 16));
        // Both chroma terms are summed before the single rounding. Rounding each one separately
        // could change green by 1 and use up the tolerance that check_file() allows.
        rgb[i + 1] = clamp(y + ((-fix(0.34414) * cb - fix(0.71414) * cr + 32768) >> 16));
        rgb[i + 2] = clamp(y + ((fix(1.77200) * cb + 32768) >> 16));
    }
    return rgb;
}

// djpeg's decoding of every strip of a JPEG page with the page's tables,
// rows appended: RGB (or gray) with the integer DCT and no smoothing, or
// the luma alone.
std::vector<uint8_t> djpeg_page(const kv::test::LibtiffPage& p, bool luma, kv::test::TempDir& temp,
                                std::string& error) {
    std::vector<uint8_t> all;
    for (size_t s = 0; s < p.raw_strips.size(); ++s) {
        const std::vector<uint8_t>& strip = p.raw_strips[s];
        std::vector<uint8_t> stream;
        // A tables stream of 4 bytes would be only the start and end markers, with no table
        // between them, and the strip is then used as it is.
        if (p.jpeg_tables.size() > 4) {
            // Joins two JPEG streams into one: the tables lose their 2-byte end marker and the
            // strip loses its 2-byte start marker. With either left in the middle, the decoder
            // would stop early or meet a second start of image.
            stream.assign(p.jpeg_tables.begin(), p.jpeg_tables.end() - 2);
            stream.insert(stream.end(), strip.begin() + 2, strip.end());
        } else {
            stream = strip;
        }
        // The same two names serve each strip in turn, which works because djpeg has finished and
        // its output has been read before the next strip is written.
        std::string in = temp.file("strip.jpg"), out = temp.file("strip.pnm");
        kv::test::write_bytes(in, stream);
        std::vector<std::string> argv{"djpeg", "-dct", "int", "-nosmooth", "-pnm"};
        if (luma) {
            // For a YCbCr stream this makes djpeg put out the Y component itself, with no colour
            // conversion, so check_file() can demand equality instead of a tolerance.
            argv.push_back("-grayscale");
        }
        argv.insert(argv.end(), {"-outfile", out, in});
        kv::test::ToolResult r = kv::test::run_tool(argv);
        if (!r.ok()) {
            error = r.err;
            // An empty result stands for failure, and the strips decoded so far are dropped. The
            // caller tells the cause from the error string.
            return {};
        }
        kv::test::Pnm pnm;
        if (!kv::test::parse_pnm(kv::test::read_bytes(out), pnm)) {
            error = "djpeg gave no PNM";
            return {};
        }
        all.insert(all.end(), pnm.pixels.begin(), pnm.pixels.end());
    }
    return all;
}

// The largest difference of two equally long sample vectors, or 256.
int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Two bytes differ by at most 255, so 256 exceeds any tolerance a caller could set and a wrong
    // length fails the same check as wrong samples.
    if (a.size() != b.size()) {
        return 256;
    }
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    }
    return d;
}

std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                             int line) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            // Counts the differing bytes from the first one on, which tells a single wrong byte
            // from a page that is wrong throughout.
            int n = 0;
            for (size_t j = i; j < std::min(a.size(), b.size()); ++j) {
                n += a[j] != b[j];
            }
            return " first at line " + std::to_string(i / size_t(line)) + " byte " +
                   std::to_string(i % size_t(line)) + ": " + std::to_string(a[i]) + " for " +
                   std::to_string(b[i]) + ", " + std::to_string(n) + " bytes differ";
        }
    }
    return "";
}

// Clears the bits after the last pixel of every line.
void mask_padding(std::vector<uint8_t>& lines, const RstHeader& h) {
    const int64_t bits = int64_t(h.width) * h.bits * h.samples;
    const size_t line = size_t((bits + 7) / 8);
    // Lines that end on a byte boundary have nothing to clear, and for them the shift below would
    // be by 8 and clear the whole last byte. A line of 0 bytes would make the loop step by 0 and
    // never end.
    if (bits % 8 == 0 || line == 0) {
        return;
    }
    // For 13 one-bit pixels the last byte holds 5 of them, so the mask is 0xFF << 3 cut to a byte,
    // 0xF8.
    const uint8_t keep = uint8_t(0xFF << (8 - bits % 8));
    // Starts at the last byte of the first line and goes from line end to line end.
    for (size_t at = line - 1; at < lines.size(); at += line) {
        lines[at] &= keep;
    }
}

// Reads every page of `path` with the page readers and compares it with
// the peers; `pages` is what the producer wrote.
void check_file(const std::string& path, int pages, kv::test::TempDir& temp) {
    // The ASSERT macros return from this function only. After a fatal failure here the calling
    // test goes on with its next case.
    std::vector<uint8_t> file = kv::test::read_bytes(path);
    ASSERT_FALSE(file.empty()) << path;
    // One tiffinfo run tells the pages and each page's fields.
    const std::vector<TiffInfo> infos = tiffinfo_pages(path);
    EXPECT_EQ(int(infos.size()), pages);
    // Page count: the chain of the whole-file header.
    {
        ByteArrayInputStorage s(file.data(), int(file.size()));
        // Page 0 asks for the header of the whole file, with the pages chained behind it; numbers
        // from 1 up ask for one page. The unique_ptr owns the first header, and the loop below
        // only borrows pointers from the chain.
        std::unique_ptr<RstReadTIFFHeader> whole(RstReadTIFF::private_header(&s, 0));
        ASSERT_TRUE(whole);
        int n = 0;
        for (RstReadTIFFFXHeader* h = whole.get(); h; h = h->next_page()) {
            // Only headers with a positive status count, so a page that is in the chain but could
            // not be read makes the total too small.
            n += h->status > 0;
        }
        EXPECT_EQ(n, pages);
    }
    for (int page = 0; page < pages; ++page) {
        // Our readers number pages from 1, whereas the tiffinfo list and the libtiff helpers are
        // indexed from 0. That is why both page and page + 1 appear below.
        SCOPED_TRACE("page " + std::to_string(page + 1));
        StatusCapture capture;
        ReadTIFFPage ours = read_tiff_page(file, uint32_t(page + 1));
        ASSERT_TRUE(ours.reader_made) << (capture.texts.empty() ? "" : capture.texts.back());
        ByteArrayInputStorage s(file.data(), int(file.size()));
        std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&s, uint32_t(page + 1)));
        ASSERT_TRUE(h);

        // The page count above is checked with EXPECT, which does not stop the function, so the
        // index has to be guarded here.
        ASSERT_LT(size_t(page), infos.size());
        const TiffInfo& info = infos[size_t(page)];
        EXPECT_EQ(uint32_t(ours.header.width), info.width);
        EXPECT_EQ(uint32_t(ours.header.height), info.height);
        EXPECT_EQ(h->photometric_interpretation, photometric_of(info.photometric))
            << info.photometric;
        // Brings pixels per centimetre to dots per inch: 118.11 * 2.54 is 299.9994, and adding 0.5
        // before the cut gives 300. A missing or different unit leaves the number unchanged.
        const double unit = info.unit == "pixels/cm" ? 2.54 : 1;
        EXPECT_EQ(ours.x_dpi, uint32_t(info.x_resolution * unit + 0.5));
        EXPECT_EQ(ours.y_dpi, uint32_t(info.y_resolution * unit + 0.5));
        // Fatal, because the sample comparisons below make sense only for a page read to its end.
        ASSERT_EQ(ours.lines, ours.header.height);
        EXPECT_EQ(ours.read_after_last, 0);

        // JPEG pages take a path of their own and leave through the continue at its end: each
        // decoder may round differently, so the reference is djpeg with fixed settings on the raw
        // strips.
        if (h->compression == kCompressionJPEG || h->compression == kCompressionOJPEG) {
            kv::test::LibtiffPage raw = kv::test::libtiff_page(path, page, false);
            ASSERT_TRUE(raw.ok) << raw.error;
            std::string error;
            std::vector<uint8_t> rgb = djpeg_page(raw, false, temp, error);
            ASSERT_FALSE(rgb.empty()) << error;
            // Our lines of such a page stay YCbCr, three bytes a pixel, while djpeg gives RGB. The
            // Y bytes can be compared exactly; the chroma is checked only after conversion, where
            // a difference of 1 is allowed.
            if (h->photometric_interpretation == kPhotometricYCbCr) {
                std::vector<uint8_t> y = djpeg_page(raw, true, temp, error);
                std::vector<uint8_t> our_y;
                // Takes the first byte of each triple, which is Y.
                for (size_t i = 0; i < ours.bytes.size(); i += 3) {
                    our_y.push_back(ours.bytes[i]);
                }
                EXPECT_TRUE(our_y == y) << "luma exactly";
                EXPECT_LE(max_difference(ycbcr_to_rgb(ours.bytes), rgb), 1);
            } else if (h->samples_per_pixel == 1) {
                EXPECT_TRUE(ours.bytes == rgb) << "gray exactly";
            } else {
                EXPECT_LE(max_difference(ours.bytes, rgb), 1);
            }
            continue;
        }
        kv::test::LibtiffPage lib = libtiff_samples(path, page, temp);
        ASSERT_TRUE(lib.ok) << lib.error;
        // The bits after a line's last pixel are no pixels: libtiff's fax
        // decoder leaves them as its runs fill them.
        mask_padding(ours.bytes, ours.header);
        // Both sides are masked with our header, so that the two buffers are treated alike. The
        // samples and bits that the mask depends on are compared with libtiff's right after.
        mask_padding(lib.samples_bytes, ours.header);
        EXPECT_EQ(uint32_t(ours.header.samples), lib.samples);
        EXPECT_EQ(uint32_t(ours.header.bits), lib.bits);
        EXPECT_EQ(ours.bytes.size(), lib.samples_bytes.size());
        EXPECT_TRUE(ours.bytes == lib.samples_bytes)
            << "samples differ" << first_difference(ours.bytes, lib.samples_bytes, ours.line_bytes);
        // Only pages for which libtiff reports a colour map come in here.
        if (!lib.colormap.empty()) {
            ASSERT_TRUE(ours.header.has_colormap());
            const RstColormap& map = *ours.header.colormap;
            const int n = map.entries();
            // The layouts differ: libtiff's map is planar with 16-bit values, ours interleaved
            // with three 8-bit values an entry. For entry 1 of 256, blue is at 2 * 256 + 1 = 513
            // there and at 3 * 1 + 2 = 5 here, and 1799 >> 8 gives 7.
            ASSERT_EQ(size_t(n) * 3, lib.colormap.size());
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(map.values()[3 * i], lib.colormap[size_t(i)] >> 8);
                EXPECT_EQ(map.values()[3 * i + 2], lib.colormap[size_t(2 * n + i)] >> 8);
            }
        }
    }
}

// ---------------------------------------------------------------------------

struct TiffcpCase {
    std::vector<std::string> options;
    // The kinds of page the options can be applied to; the test runs each of them at each width.
    std::vector<const Kind*> kinds;
    // The JPEG cases raise this to 150, so that 64 rows a strip give strips of 64, 64 and 22 rows,
    // including a short last one.
    int height = 40;
};

TEST(TIFFReadPeer, TiffcpPages) {
    REQUIRE_TOOLS("tiffcp", "tiffinfo", "djpeg");
    const std::vector<const Kind*> all = {&kBilevel, &kBilevelBlackIsZero, &kGray, &kRGB, &kPalette,
                                          &kGray16};
    // The fax compressions take 1-bit pages only.
    const std::vector<const Kind*> bilevel = {&kBilevel};
    // The kinds with 8-bit samples, used for LZW with horizontal differencing (lzw:2).
    const std::vector<const Kind*> eight = {&kGray, &kRGB, &kPalette};
    const std::vector<const Kind*> jpeg = {&kGray, &kRGB};
    // After the compressions come variations of layout: -r sets the rows a strip, -B writes
    // big-endian, and -f lsb2msb reverses the bit order within bytes. Plain jpeg turns RGB pages
    // into YCbCr and jpeg:r keeps them RGB, so both colour branches of check_file() are reached.
    const std::vector<TiffcpCase> cases = {
        {{"-c", "none"}, all},
        {{"-c", "packbits"}, all},
        {{"-c", "lzw"}, all},
        {{"-c", "lzw:2"}, eight},
        {{"-c", "g3"}, bilevel},
        {{"-c", "g3:2d"}, bilevel},
        {{"-c", "g3:fill"}, bilevel},
        {{"-c", "g4"}, bilevel},
        {{"-c", "jpeg", "-r", "64"}, jpeg, 150},
        {{"-c", "jpeg:r", "-r", "64"}, jpeg, 150},
        {{"-c", "none", "-r", "1"}, all},
        {{"-c", "lzw", "-B"}, all},
        {{"-c", "none", "-B"}, all},
        {{"-c", "g4", "-f", "lsb2msb"}, bilevel},
        {{"-c", "none", "-f", "lsb2msb"}, all},
    };
    kv::test::TempDir temp;
    // Widths 1 and 13 leave most or part of a 1-bit line's last byte unused, and 2550, 8.5 inches
    // at 300 dpi, leaves 2 bits. The width is also the seed of the page.
    for (int width : {1, 13, 2550}) {
        for (const TiffcpCase& c : cases) {
            for (const Kind* k : c.kinds) {
                std::string name = std::string(k->name) + " " + std::to_string(width);
                for (const std::string& o : c.options) {
                    name += " " + o;
                }
                SCOPED_TRACE(name);
                // Both files are written anew for each case, so a failed run is stopped by the
                // assertion below before an old result could be checked.
                std::string source = temp.file("source.tif"), out = temp.file("out.tif");
                write_source(source, *k, width, c.height, width);
                std::vector<std::string> argv{"tiffcp"};
                argv.insert(argv.end(), c.options.begin(), c.options.end());
                argv.insert(argv.end(), {source, out});
                kv::test::ToolResult r = kv::test::run_tool(argv);
                ASSERT_TRUE(r.ok()) << r.err;
                check_file(out, 1, temp);
            }
        }
    }
}

TEST(TIFFReadPeer, TiffcpThreePages) {
    REQUIRE_TOOLS("tiffcp", "tiffinfo");
    kv::test::TempDir temp;
    for (const char* compression : {"none", "lzw", "packbits"}) {
        SCOPED_TRACE(compression);
        std::vector<std::string> argv{"tiffcp", "-c", compression};
        // The pages differ in kind and in size, 100 by 30, 107 by 31 and 114 by 32, so a reader
        // that returned the wrong page or kept values from the previous one would be caught.
        const Kind* kinds[] = {&kGray, &kRGB, &kBilevel};
        for (int i = 0; i < 3; ++i) {
            std::string p = temp.file("p" + std::to_string(i) + ".tif");
            write_source(p, *kinds[i], 100 + 7 * i, 30 + i, i);
            argv.push_back(p);
        }
        std::string out = temp.file("three.tif");
        // tiffcp takes its last argument as the output and appends the files before it in order,
        // so this has to follow the loop.
        argv.push_back(out);
        ASSERT_TRUE(kv::test::run_tool(argv).ok());
        check_file(out, 3, temp);
    }
}

// A netpbm file of the kind's page: P4 (1 is black) for 1-bit, P5, P6.
std::string write_pnm_source(kv::test::TempDir& temp, const Kind& k, int width, int height,
                             int seed) {
    std::string path = temp.file(std::string("source") + (k.bits == 1 ? ".pbm" : ".pnm"));
    kv::test::Pnm pnm;
    // Callers pass 1-bit and 8-bit kinds only. The 16-bit samples of source_pixels() have their
    // low byte first, which is not netpbm's order.
    pnm.kind = k.bits == 1 ? '4' : k.samples == 3 ? '6' : '5';
    pnm.width = width;
    pnm.height = height;
    // The bits need no inversion for P4, since source_pixels() already sets 1 for dark pixels and
    // pads lines to whole bytes.
    pnm.pixels = source_pixels(k, width, height, seed);
    kv::test::write_bytes(path, kv::test::pnm_bytes(pnm));
    return path;
}

struct ProducerCase {
    const Kind* kind;
    std::vector<std::string> options;
};

TEST(TIFFReadPeer, ImageMagickPages) {
    REQUIRE_TOOLS("convert", "tiffcp", "tiffinfo", "djpeg");
    // RLE is ImageMagick's name for PackBits. The cases with -depth 16 widen 8-bit sources to
    // 16-bit samples in a big-endian file, and tiff:predictor=2 asks for horizontal differencing
    // before LZW.
    const std::vector<ProducerCase> cases = {
        {&kGray, {"-compress", "None"}},
        {&kRGB, {"-compress", "None"}},
        {&kBilevel, {"-compress", "None"}},
        {&kGray, {"-compress", "RLE"}},
        {&kRGB, {"-compress", "RLE"}},
        {&kGray, {"-compress", "LZW"}},
        {&kRGB, {"-compress", "LZW"}},
        {&kBilevel, {"-compress", "Fax"}},
        {&kBilevel, {"-compress", "Group4"}},
        {&kGray, {"-compress", "JPEG"}},
        {&kRGB, {"-compress", "JPEG"}},
        {&kGray, {"-depth", "16", "-endian", "MSB"}},
        {&kRGB, {"-depth", "16", "-endian", "MSB"}},
        {&kGray, {"-compress", "LZW", "-define", "tiff:predictor=2"}},
        {&kRGB, {"-compress", "LZW", "-define", "tiff:predictor=2"}},
    };
    kv::test::TempDir temp;
    for (int width : {1, 13, 2550}) {
        for (const ProducerCase& c : cases) {
            std::string name = std::string(c.kind->name) + " " + std::to_string(width);
            for (const std::string& o : c.options) {
                name += " " + o;
            }
            SCOPED_TRACE(name);
            std::string source = write_pnm_source(temp, *c.kind, width, 70, width + 1);
            std::string out = temp.file("convert.tif");
            // Density and units are given explicitly because the netpbm source carries no
            // resolution.
            std::vector<std::string> argv{"convert", source,   "-density",
                                          "300",     "-units", "PixelsPerInch"};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            argv.push_back(out);
            kv::test::ToolResult r = kv::test::run_tool(argv);
            ASSERT_TRUE(r.ok()) << r.err;
            check_file(out, 1, temp);
        }
    }
}

// Run with python -c, so sys.argv[0] is "-c" and the arguments start at 1. The word raw means that
// no compression option is passed. Any page count above 1 writes exactly three pages, the image
// and its two mirrorings, so the cases may ask only for 1 or 3.
const char kPillowSave[] = R"(
import sys
from PIL import Image
source, out, compression, pages = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
image = Image.open(source)
if compression in ('tiff_ccitt', 'group3', 'group4'):
    image = image.convert('1')
options = {'dpi': (300, 300)}
if compression != 'raw':
    options['compression'] = compression
if pages > 1:
    others = [image.transpose(Image.FLIP_LEFT_RIGHT), image.transpose(Image.FLIP_TOP_BOTTOM)]
    image.save(out, save_all=True, append_images=others, **options)
else:
    image.save(out, **options)
)";

TEST(TIFFReadPeer, PillowPages) {
    if (!kv::test::have_python_modules({"PIL"})) {
        GTEST_SKIP() << "Pillow (python3-pil) is not installed (scripts/setup.sh installs it)";
    }
    REQUIRE_TOOLS("tiffcp", "tiffinfo", "djpeg");
    struct Case {
        const Kind* kind;
        const char* compression;
        int pages;
    };
    // The three-page cases cover one byte-oriented and one fax compression; their pages are mirror
    // images of each other, so they have equal sizes but different samples.
    const Case cases[] = {
        {&kGray, "raw", 1},       {&kRGB, "packbits", 1},   {&kGray, "packbits", 1},
        {&kRGB, "tiff_lzw", 1},   {&kGray, "tiff_lzw", 1},  {&kBilevel, "tiff_ccitt", 1},
        {&kBilevel, "group3", 1}, {&kBilevel, "group4", 1}, {&kRGB, "jpeg", 1},
        {&kGray, "jpeg", 1},      {&kRGB, "tiff_lzw", 3},   {&kBilevel, "group4", 3},
    };
    kv::test::TempDir temp;
    for (int width : {1, 13, 2550}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind->name) + " " + std::to_string(width) + " " +
                         c.compression + " " + std::to_string(c.pages) + " pages");
            std::string source = write_pnm_source(temp, *c.kind, width, 64, width + 2);
            std::string out = temp.file("pillow.tif");
            kv::test::ToolResult r =
                kv::test::run_tool({kv::test::python(), "-c", kPillowSave, source, out,
                                    c.compression, std::to_string(c.pages)});
            ASSERT_TRUE(r.ok()) << r.err;
            check_file(out, c.pages, temp);
        }
    }
}

TEST(TIFFReadPeer, Fax2tiffAndTiff2bwPages) {
    REQUIRE_TOOLS("pbmtog3", "fax2tiff", "tiff2bw", "tiffcp", "tiffinfo");
    kv::test::TempDir temp;
    {
        SCOPED_TRACE("fax2tiff");
        // 1728 pixels is the standard fax line. It is also a multiple of 8, so a line is exactly
        // 216 bytes with no padding to mask below.
        const int width = 1728, height = 50;
        std::string pbm = write_pnm_source(temp, kBilevel, width, height, 3);
        std::string g3 = temp.file("page.g3"), out = temp.file("fax.tif");
        // pbmtog3 is a filter, so its input and output are connected to files instead of being
        // named as arguments.
        ASSERT_EQ(kv::test::run_with_files({"pbmtog3"}, pbm, g3), 0);
        // -M tells fax2tiff that the input's bytes are filled from the high bit down; its default
        // is the opposite order.
        kv::test::ToolResult r = kv::test::run_tool({"fax2tiff", "-M", "-o", out, g3});
        ASSERT_TRUE(r.ok()) << r.err;
        check_file(out, 1, temp);
        // The rows the fax carries are the page's.
        ReadTIFFPage ours = read_tiff_page(kv::test::read_bytes(out));
        // The comparison of raw bytes below holds only if 1 means black in our lines, as it does
        // in the source.
        ASSERT_TRUE(ours.header.color_type && ours.header.color_type->is_gray_reverse());
        // Keeps the first 50 rows, 216 * 50 = 10800 bytes, in case the fax file reports more rows
        // than the page had.
        ours.bytes.resize(size_t(width / 8) * height);
        EXPECT_TRUE(ours.bytes == source_pixels(kBilevel, width, height, 3));
    }
    for (int width : {1, 13, 2550}) {
        SCOPED_TRACE("tiff2bw " + std::to_string(width));
        std::string source = temp.file("rgb.tif"), out = temp.file("bw.tif");
        write_source(source, kRGB, width, 30, 5);
        kv::test::ToolResult r = kv::test::run_tool({"tiff2bw", source, out});
        ASSERT_TRUE(r.ok()) << r.err;
        check_file(out, 1, temp);
    }
}

TEST(TIFFReadPeer, T85StripsOfJbigkit) {
    REQUIRE_TOOLS("pbmtojbg85");
    kv::test::TempDir temp;
    for (int width : {1, 13, 2550}) {
        SCOPED_TRACE(width);
        const int height = 45;
        std::string pbm = write_pnm_source(temp, kBilevel, width, height, 8);
        std::string jbg = temp.file("page.jbg");
        ASSERT_EQ(kv::test::run_with_files({"pbmtojbg85"}, pbm, jbg), 0);
        TiffBuilder b;
        // The JBIG stream becomes the page's only strip, byte for byte. The reference here is the
        // source page itself, so libtiff takes no part in this test.
        b.add_page(uint32_t(width), uint32_t(height), 1, 1, 0, kCompressionJBIGT85,
                   {kv::test::read_bytes(jbg)}, uint32_t(height));
        ReadTIFFPage page = read_tiff_page(b.bytes());
        ASSERT_TRUE(page.reader_made);
        EXPECT_EQ(page.lines, height);
        // Whole bytes are compared without masking, so the decoder must also leave the padding
        // bits 0, as source_pixels() does; all three widths have such bits.
        EXPECT_TRUE(page.bytes == source_pixels(kBilevel, width, height, 8));
    }
}

// A bilevel page as it looks, one byte a pixel (0 black, 255 white): our
// lines by their colour type, tiff2rgba's by its red samples (its grey
// pixels have three equal ones).
std::vector<uint8_t> looks_of_ours(const ReadTIFFPage& page) {
    std::vector<uint8_t> out;
    // Tells the two bilevel meanings apart by comparing pointers to the colour type; any type
    // other than gray is taken as 1 for black.
    const bool one_is_white = page.header.color_type == rst_color_type_gray();
    for (int y = 0; y < page.lines; ++y) {
        for (int x = 0; x < page.header.width; ++x) {
            // Steps by the reader's line length, so padding at the end of a line is never taken
            // for pixels.
            const uint8_t byte = page.bytes[size_t(y) * size_t(page.line_bytes) + size_t(x / 8)];
            // Pixel 10, for example, is in byte 1 and is brought down by 7 - 2 = 5 bits.
            const bool one = (byte >> (7 - x % 8)) & 1;
            // White results when a 1 bit means white or a 0 bit means black; the other two
            // combinations are black.
            out.push_back(one == one_is_white ? 255 : 0);
        }
    }
    return out;
}

// A pixel whose three samples are not equal becomes 128. looks_of_ours() yields only 0 and 255, so
// a coloured pixel shows up as a difference.
std::vector<uint8_t> looks_of_rgb(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        out.push_back(rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2] ? rgb[i] : 128);
    }
    return out;
}

// No conversion to 1 bit is needed, because the test hands it sources that are 1-bit already.
const char kPillowFax[] = R"(
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], compression=sys.argv[3])
)";

// Fax pages of either bilevel interpretation, as Pillow, vips and tiffcp
// write them (Pillow's 1-bit pages and what vips and tiffcp keep of a
// black-is-zero source are black-is-zero): every pixel as libtiff's
// tiff2rgba shows it, and the interpretation kept without a repair.
TEST(TIFFReadPeer, FaxPagesLookAsTiff2rgbaShowsThem) {
    REQUIRE_TOOLS("tiffcp", "tiff2rgba", "tiffinfo", "vips");
    if (!kv::test::have_python_modules({"PIL"})) {
        GTEST_SKIP() << "Pillow (python3-pil) is not installed (scripts/setup.sh installs it)";
    }
    struct Producer {
        const char* name;
        // IN and OUT are replaced only where they are a whole argument, so the text of the Python
        // script is left alone.
        std::vector<std::string> argv; // IN and OUT stand for the files
    };
    const Producer producers[] = {
        {"Pillow group4", {kv::test::python(), "-c", kPillowFax, "IN", "OUT", "group4"}},
        {"Pillow group3", {kv::test::python(), "-c", kPillowFax, "IN", "OUT", "group3"}},
        {"vips ccittfax4",
         {"vips", "tiffsave", "IN", "OUT", "--compression", "ccittfax4", "--bitdepth", "1"}},
        {"tiffcp -c g3", {"tiffcp", "-c", "g3", "IN", "OUT"}},
        {"tiffcp -c g3:2d", {"tiffcp", "-c", "g3:2d", "IN", "OUT"}},
        {"tiffcp -c g4", {"tiffcp", "-c", "g4", "IN", "OUT"}},
    };
    kv::test::ToolOptions one_thread;
    // Holds vips and OpenMP code in the tools to one thread.
    one_thread.env = {{"VIPS_CONCURRENCY", "1"}, {"OMP_THREAD_LIMIT", "1"}};
    kv::test::TempDir temp;
    // A width that leaves a part byte at the end of every line.
    const int width = 203, height = 40;
    for (const Kind* kind : {&kBilevelBlackIsZero, &kBilevel}) {
        std::string source = temp.file("source.tif");
        write_source(source, *kind, width, height, width + 9);
        for (const Producer& p : producers) {
            SCOPED_TRACE(std::string(p.name) + " of a " + kind->name + " page");
            std::string out = temp.file("fax.tif"), rgb = temp.file("rgb.tif");
            std::vector<std::string> argv = p.argv;
            for (std::string& a : argv) {
                a = a == "IN" ? source : a == "OUT" ? out : a;
            }
            kv::test::ToolResult made = kv::test::run_tool(argv, one_thread);
            ASSERT_TRUE(made.ok()) << made.err;
            // -n drops the alpha samples, which gives the three samples a pixel that
            // looks_of_rgb() steps by.
            ASSERT_TRUE(kv::test::run_tool({"tiff2rgba", "-n", "-c", "none", out, rgb}).ok());
            kv::test::LibtiffPage shown = kv::test::libtiff_page(rgb, 0);
            ASSERT_TRUE(shown.ok) << shown.error;
            ASSERT_EQ(shown.samples, 3u);

            // Has to exist before the header is read, or the messages of that step would be
            // missed. The codes are checked before read_tiff_page() runs, so they come from the
            // header alone.
            StatusCapture capture;
            std::vector<uint8_t> file = kv::test::read_bytes(out);
            ByteArrayInputStorage s(file.data(), int(file.size()));
            std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&s, 1));
            ASSERT_TRUE(h);
            const std::vector<TiffInfo> info = tiffinfo_pages(out);
            ASSERT_FALSE(info.empty());
            EXPECT_EQ(h->photometric_interpretation, photometric_of(info[0].photometric));
            EXPECT_FALSE(capture.has(204) || capture.has(-204));
            ReadTIFFPage ours = read_tiff_page(file);
            ASSERT_TRUE(ours.reader_made);
            ASSERT_EQ(ours.lines, height);
            // Compares appearance and not bytes, since the same picture can be stored with 1 as
            // black or as white.
            EXPECT_TRUE(looks_of_ours(ours) == looks_of_rgb(shown.samples_bytes));
        }
    }
}

TEST(TIFFReadPeer, RefusedPagesStillGiveTheirHeader) {
    REQUIRE_TOOLS("tiffcp");
    if (!kv::test::have_python_modules({"PIL"})) {
        GTEST_SKIP() << "Pillow (python3-pil) is not installed (scripts/setup.sh installs it)";
    }
    kv::test::TempDir temp;
    std::string rgb = temp.file("rgb.tif");
    // The size 64 by 48 is checked against the header at the end of the test, so the
    // floating-point image made by Pillow uses the same numbers, and the same 300 dpi.
    write_source(rgb, kRGB, 64, 48, 1);
    struct Case {
        const char* name;
        std::vector<std::string> argv; // the producer; OUT stands for the file
        int code;
        // The message expected together with the code. Two cases share RST_E_OPTION with the tiles
        // case, so the code alone would not show which refusal happened.
        const char* text;
    };
    const Case cases[] = {
        {"tiles",
         {"tiffcp", "-t", "-c", "none", rgb, "OUT"},
         RST_E_OPTION,
         "RstTIFF6Header::tile_specs() - tiling is not supported"},
        {"deflate",
         {"tiffcp", "-c", "zip", rgb, "OUT"},
         RST_E_TILE_HEADER,
         "RstReadAndDecodeTIFFCode::create()"},
        {"separate planes",
         {"tiffcp", "-p", "separate", rgb, "OUT"},
         RST_E_OPTION,
         "RstReadTIFFOneIFD::create() - separate sample planes are not supported."},
        {"floating-point samples",
         {kv::test::python(), "-c",
          "import sys\nfrom PIL import Image\n"
          "Image.new('F', (64, 48), 1.5).save(sys.argv[1], dpi=(300, 300))",
          "OUT"},
         RST_E_OPTION,
         "RstReadTIFFOneIFD::create() - signed or floating-point samples are not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = temp.file(std::string(c.name) + ".tif");
        std::vector<std::string> argv = c.argv;
        for (std::string& a : argv) {
            if (a == "OUT") {
                a = out;
            }
        }
        kv::test::ToolResult r = kv::test::run_tool(argv);
        ASSERT_TRUE(r.ok()) << r.err;
        StatusCapture capture;
        ReadTIFFPage page = read_tiff_page(kv::test::read_bytes(out));
        // The refusal must come after the header: it is made and carries the resolution, and only
        // the page reader is missing.
        ASSERT_TRUE(page.header_made);
        EXPECT_EQ(page.x_dpi, 300u);
        EXPECT_FALSE(page.reader_made);
        EXPECT_TRUE(capture.has(c.code, c.text));
        std::vector<uint8_t> bytes = kv::test::read_bytes(out);
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        // Reads the header a second time directly, to show that the page's size is still available
        // for a file whose samples are refused.
        std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&storage, 1));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->image_width, 64u);
        EXPECT_EQ(h->image_length, 48u);
    }
}

// The strips libtiff wrote, laid out again after their IFD, so that cutting
// the file cuts its last strip and nothing else.
std::vector<uint8_t> strips_last(const kv::test::LibtiffPage& p) {
    // Lays out the file for the given strip offsets and returns the builder with the offsets where
    // the strips really landed. Only the tags listed here are written, so strips that need others,
    // such as a colour map or JPEG tables, are not described fully.
    auto layout = [&](const std::vector<uint32_t>& offsets) {
        TiffBuilder b;
        std::vector<uint32_t> counts;
        for (const auto& strip : p.raw_strips) {
            counts.push_back(uint32_t(strip.size()));
        }
        b.add_ifd(
            {b.longs(kTagImageWidth, {p.width}), b.longs(kTagImageLength, {p.height}),
             b.shorts(kTagBitsPerSample, {p.bits}), b.shorts(kTagCompression, {p.compression}),
             b.shorts(kTagPhotometricInterpretation, {p.photometric}),
             b.longs(kTagStripOffsets, offsets), b.shorts(kTagSamplesPerPixel, {p.samples}),
             b.longs(kTagRowsPerStrip, {p.rows_per_strip}), b.longs(kTagStripByteCounts, counts),
             b.rationals(kTagXResolution, {{300, 1}}), b.rationals(kTagYResolution, {{300, 1}})});
        std::vector<uint32_t> at;
        for (const auto& strip : p.raw_strips) {
            // Appending after add_ifd() is what puts the strips behind the directory, the last one
            // at the end of the file.
            at.push_back(b.append(strip));
        }
        return std::make_pair(b, at);
    };
    // The first pass uses zeros just to learn the offsets. The second pass can rely on them
    // because the directory's size depends on how many offsets there are, not on their values.
    std::vector<uint32_t> offsets = layout(std::vector<uint32_t>(p.raw_strips.size(), 0)).second;
    return layout(offsets).first.bytes();
}

TEST(TIFFReadPeer, AFileCutInItsLastStripGivesItsWholeLines) {
    REQUIRE_TOOLS("tiffcp");
    kv::test::TempDir temp;
    std::string source = temp.file("gray.tif");
    write_source(source, kGray, 50, 40, 6);
    for (const char* compression : {"none", "lzw", "packbits"}) {
        SCOPED_TRACE(compression);
        std::string out = temp.file("strips.tif");
        ASSERT_TRUE(kv::test::run_tool({"tiffcp", "-c", compression, "-r", "8", source, out}).ok());
        kv::test::LibtiffPage lib = kv::test::libtiff_page(out, 0);
        ASSERT_TRUE(lib.ok) << lib.error;
        // 40 rows at 8 a strip make 5 strips; the bounds on the line count below depend on this.
        ASSERT_EQ(lib.raw_strips.size(), 5u);
        std::vector<uint8_t> bytes = strips_last(lib);
        // Removes half of the last strip. Uncompressed, that strip has 8 * 50 = 400 bytes, so 200
        // remain, which is 4 whole lines. For the compressed forms the number of lines left
        // depends on the data, so the test gives a range.
        bytes.resize(bytes.size() - lib.raw_strips.back().size() / 2);
        StatusCapture capture;
        ReadTIFFPage page = read_tiff_page(bytes);
        ASSERT_TRUE(page.reader_made);
        // The first four strips are untouched and hold 4 * 8 = 32 lines.
        EXPECT_GE(page.lines, 32) << "the whole strips";
        EXPECT_LT(page.lines, 40);
        std::vector<uint8_t> want = lib.samples_bytes;
        // One byte a pixel at width 50, so this cuts libtiff's samples of the uncut page to the
        // lines we delivered. A partial line in our output would make the sizes differ.
        want.resize(size_t(page.lines) * 50);
        EXPECT_TRUE(page.bytes == want) << "and only whole lines";
        bool failed = false;
        for (int code : capture.codes) {
            // Status codes of 0 and below count as failures, and one among those captured is
            // enough.
            failed = failed || code <= 0;
        }
        EXPECT_TRUE(failed) << "then a failure";
    }
}

} // namespace
