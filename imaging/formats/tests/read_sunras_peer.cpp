// Sun raster files made by netpbm's pnmtorast, ImageMagick's convert and
// Python, read through the reading pipeline: every line must equal what
// netpbm's rasttopnm makes of the same file, pixel for pixel (indexed lines
// through their colour map).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/formats/read_sunras.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/raster_rig.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

class SunRasterPeers : public codec_test::QuietReports {};

// Pictures of the given size: a PBM of stripes and dots, a PGM ramp, a PPM
// with more colours than a map holds; and Sun files netpbm cannot make:
// depth 8 without a map, depth 24 of type 2 and depth 32 of type 1.
const char* kPictures = R"(import struct, sys
d, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
stride = (w + 7) // 8
bits = bytearray()
for y in range(h):
    row = bytearray(stride)
    for x in range(w):
        if (x + y) % 3 == 0 or (x * 7 + y * 5) % 11 == 0:
            row[x // 8] |= 0x80 >> (x % 8)
    bits += row
open(d + '/in.pbm', 'wb').write(b'P4\n%d %d\n' % (w, h) + bits)
gray = bytes((x * 37 + y * 11) & 255 for y in range(h) for x in range(w))
open(d + '/in.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + gray)
# The first half has over 256 colours; the black second half makes
# pnmtorast -rle find runs (it writes plain lines when coding does not pay).
rgb = b''.join(bytes([(x * 29 + y * 7) & 255, (x * 3 + y * 13 + (y >> 8) * 101) & 255,
                      (x * y * 5 + 77) & 255]) if y < h // 2 else bytes(3)
               for y in range(h) for x in range(w))
open(d + '/in.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rgb)
def rle(data):
    out, i = bytearray(), 0
    while i < len(data):
        b, n = data[i], 1
        while i + n < len(data) and data[i + n] == b and n < 256:
            n += 1
        if b == 0x80 and n == 1:
            out += b'\x80\x00'
        elif n >= 3 or b == 0x80:
            out += bytes([0x80, n - 1, b])
        else:
            out += bytes([b]) * n
        i += n
    return bytes(out)
def sun(name, depth, kind, lines):
    data = b''.join(l + (b'\0' if len(l) % 2 else b'') for l in lines)
    if kind == 2:
        data = rle(data)
    open(d + '/' + name, 'wb').write(
        struct.pack('>8I', 0x59A66A95, w, h, depth, len(data), kind, 0, 0) + data)
sun('gray8.ras', 8, 1, [gray[y * w:(y + 1) * w] for y in range(h)])
# netpbm codes no 24-bit lines: blue, green, red coded here.
sun('bgr24_rle.ras', 24, 2, [bytes(rgb[(y * w + x) * 3 + 2 - c] for x in range(w) for c in range(3))
                             for y in range(h)])
sun('xbgr32.ras', 32, 1, [b''.join(bytes([x & 255, rgb[(y * w + x) * 3 + 2],
                                          rgb[(y * w + x) * 3 + 1], rgb[(y * w + x) * 3]])
                                   for x in range(w)) for y in range(h)])
)";

struct Made {
    std::string name;
    std::vector<std::string> argv; // the tool; the input and output follow
    std::string input;             // in.pbm, in.pgm or in.ppm; empty: made by Python
    int depth;
    int type;
};

// The pipeline's lines of a whole file, with its header; fails the test on
// a refusal.
Raster read_sun(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
    RstNodePtr last(RstReadSunras::create(&storage, nullptr));
    if (!last) {
        ADD_FAILURE() << "no pipeline";
        return {};
    }
    return kv::test::drain(last.get());
}

// What rasttopnm makes of the file, as RGB or gray samples (P4 unpacked to
// one 0/1 byte a pixel: 1 is black).
struct Peer {
    char kind = 0; // '4', '5' or '6'
    int width = 0, height = 0;
    std::vector<uint8_t> samples;
};

Peer rasttopnm(const kv::test::TempDir& dir, const std::string& file) {
    Peer peer;
    const std::string out = dir.file(file + ".pnm");
    if (kv::test::run_with_files({"rasttopnm"}, dir.file(file), out, dir.file("err")) != 0) {
        ADD_FAILURE() << "rasttopnm refused " << file << ": "
                      << kv::test::read_text(dir.file("err"));
        return peer;
    }
    Raster r = kv::test::read_pnm(out);
    peer.width = r.header.width;
    peer.height = r.header.height;
    peer.kind = r.header.bits == 1 ? '4' : r.header.samples == 1 ? '5' : '6';
    for (int y = 0; y < peer.height; ++y) {
        const uint8_t* line = r.line(y);
        if (peer.kind == '4') {
            for (int x = 0; x < peer.width; ++x) {
                peer.samples.push_back((line[x / 8] >> (7 - x % 8)) & 1);
            }
        } else {
            peer.samples.insert(peer.samples.end(), line, line + r.line_bytes);
        }
    }
    return peer;
}

// Our lines in the peer's form: bits unpacked, indices through the map,
// the pad channel dropped.
std::vector<uint8_t> ours_as(const Raster& ours, char kind) {
    const RstHeader& h = ours.header;
    std::vector<uint8_t> out;
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* line = ours.line(y);
        for (int x = 0; x < h.width; ++x) {
            if (h.bits == 1) {
                out.push_back((line[x / 8] >> (7 - x % 8)) & 1);
            } else if (h.has_colormap()) {
                const uint8_t* entry = h.colormap->values() + 3 * line[x];
                out.insert(out.end(), entry, entry + (kind == '6' ? 3 : 1));
            } else {
                out.insert(out.end(), line + x * h.samples,
                           line + x * h.samples + (h.samples == 1 ? 1 : 3));
            }
        }
    }
    return out;
}

TEST_F(SunRasterPeers, EveryLineEqualsRasttopnm) {
    REQUIRE_TOOLS("pnmtorast", "rasttopnm", "convert");
    const std::vector<Made> made = {
        {"pbm_standard", {"pnmtorast", "-standard"}, "in.pbm", 1, 1},
        {"pbm_rle", {"pnmtorast", "-rle"}, "in.pbm", 1, 2},
        {"pgm_map_standard", {"pnmtorast", "-standard"}, "in.pgm", 8, 1},
        {"pgm_map_rle", {"pnmtorast", "-rle"}, "in.pgm", 8, 2},
        {"ppm_standard", {"pnmtorast", "-standard"}, "in.ppm", 24, 1},
        {"ppm_convert", {"convert"}, "in.ppm", 24, 3},
        {"ppm_alpha_convert", {"convert", "-alpha", "on"}, "in.ppm", 32, 3},
        {"ppm_colors_convert", {"convert", "-colors", "16"}, "in.ppm", 8, 1},
        {"gray8.ras", {}, "", 8, 1},
        {"bgr24_rle.ras", {}, "", 24, 2},
        {"xbgr32.ras", {}, "", 32, 1},
    };
    // Widths with odd and even lines at every depth; heights past 512
    // pixels so that pnmtorast keeps 24 bits.
    for (int width : {1, 9, 13}) {
        const int height = width == 1 ? 600 : 80;
        kv::test::TempDir dir("sunras");
        ASSERT_TRUE(kv::test::run_tool({kv::test::python(), "-c", kPictures, dir.path(),
                                        std::to_string(width), std::to_string(height)})
                        .ok());
        for (const Made& m : made) {
            SCOPED_TRACE(m.name + " width " + std::to_string(width));
            std::string file = m.name;
            if (!m.input.empty()) {
                file = m.name + ".ras";
                if (m.argv.front() == "convert") {
                    std::vector<std::string> argv = m.argv;
                    argv.insert(argv.begin() + 1, dir.file(m.input));
                    argv.push_back("SUN:" + dir.file(file));
                    ASSERT_TRUE(kv::test::run_tool(argv).ok());
                } else {
                    ASSERT_EQ(kv::test::run_with_files(m.argv, dir.file(m.input), dir.file(file),
                                                       dir.file("err")),
                              0);
                }
            }
            const std::vector<uint8_t> bytes = kv::test::read_bytes(dir.file(file));
            ASSERT_GE(bytes.size(), 32u);
            // The file is what the case is about.
            EXPECT_EQ(bytes[15], m.depth);
            EXPECT_EQ(bytes[23], m.type);
            const Raster ours = read_sun(bytes);
            const Peer peer = rasttopnm(dir, file);
            ASSERT_EQ(ours.header.width, width);
            ASSERT_EQ(ours.header.height, height);
            ASSERT_EQ(peer.width, width);
            EXPECT_EQ(ours.header.encoding_form, 0);
            EXPECT_EQ(ours.header.has_colormap(), m.depth == 8 && m.name != "gray8.ras");
            EXPECT_TRUE(ours_as(ours, peer.kind) == peer.samples);
            EXPECT_TRUE(reports().empty());
            reports().clear();
        }
    }
}

} // namespace
