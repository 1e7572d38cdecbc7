// GIF files from ImageMagick's convert, netpbm's ppmtogif and Pillow, plain
// and interlaced, with global and local tables, read by the GIF decoder:
// every line must equal Pillow's palette indices of the same file (and,
// through the header's table, giflib's gif2rgb pixels), and the header must
// carry the file's size, colour word and table. Broken files,
// made by cutting and patching those, give their statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/formats/gif_decoder.h"
#include "imaging/formats/read_gif.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using codec_test::Report;

// What the decoder gives for a whole file.
struct Decoded {
    int created = 0; // the instance's status
    RstTamvirDescription description{};
    std::vector<Bytes> lines;
    int last = 1;  // the result of the line call that ended the reading
    int after = 1; // one more line call after that
    Bytes table;   // the description's colour table, 768 bytes
};

Decoded decode(const Bytes& file, int skip = 0, int count = 0x7fffffff) {
    Decoded d;
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(&storage);
    RstInstanceTamvir* gif = rst_gif_decoder_create(stream, skip, count);
    d.created = gif->status;
    if (gif->begin(gif, &d.description) == 1) {
        if (d.description.colormap) {
            d.table.assign(d.description.colormap, d.description.colormap + 768);
        }
        Bytes line(size_t(d.description.width) + 8, 0xEE);
        while ((d.last = gif->line(gif, line.data())) == 1) {
            d.lines.emplace_back(line.begin(), line.begin() + d.description.width);
        }
        d.after = gif->line(gif, line.data());
    }
    gif->end(gif);
    stream->free(stream);
    return d;
}

// Pillow's view of a GIF: mode, size, palette and the indices, row by row.
struct Pillow {
    int width = 0, height = 0;
    Bytes palette;
    Bytes indices;
};

// Pillow's view of each GIF named, written beside it as <name>.pillow: one
// interpreter for a folder of files, as starting one per file took most of
// the peer test's time.
const char* kPillowViews = R"(import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    assert im.mode == 'P', im.mode
    p = bytes(im.getpalette())
    open(path + '.pillow', 'wb').write(
        b'%d %d %d\n' % (im.size[0], im.size[1], len(p)) + p + im.tobytes())
)";

void view_with_pillow(const std::vector<std::string>& paths) {
    std::vector<std::string> argv{kv::test::python(), "-c", kPillowViews};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const kv::test::ToolResult r = kv::test::run_tool(argv);
    EXPECT_TRUE(r.ok()) << r.err;
}

// The view of a file made by view_with_pillow, made now when it is missing.
Pillow pillow(const std::string& path) {
    if (!std::filesystem::exists(path + ".pillow")) {
        view_with_pillow({path});
    }
    const std::string view = kv::test::read_text(path + ".pillow");
    Pillow p;
    const size_t nl = view.find('\n');
    if (nl == std::string::npos) {
        ADD_FAILURE() << "Pillow gave no view of " << path;
        return p;
    }
    std::istringstream head(view.substr(0, nl));
    size_t palette_bytes = 0;
    head >> p.width >> p.height >> palette_bytes;
    p.palette.assign(view.begin() + long(nl) + 1, view.begin() + long(nl + 1 + palette_bytes));
    p.indices.assign(view.begin() + long(nl + 1 + palette_bytes), view.end());
    return p;
}

// Pictures, the GIFs made of them, and files patched from those: a local
// table in place of the global one, a 2-entry table turned white-first.
// make() and patch() serve every folder of a run from one interpreter, as
// starting one per folder and step took most of the peer test's time.
const char* kMaker = R"(import struct, sys
from PIL import Image
def make(d, w, h):
    # Every picture repeats its rows (periods 7, 8 and 37), so each is built
    # from one period: a page made pixel by pixel takes Python most of a minute.
    def periodic(period, row):
        rows = [row(y) for y in range(min(period, h))]
        return b''.join(rows[y % period] for y in range(h))
    stride = (w + 7) // 8
    def bw_row(y):
        row = bytearray(stride)
        for x in range(w):
            if (x * 3 + y * 5) % 7 < 3:
                row[x // 8] |= 0x80 >> (x % 8)
        return bytes(row)
    open(d + '/in.pbm', 'wb').write(b'P4\n%d %d\n' % (w, h) + periodic(7, bw_row))
    # At most 256 colours, as ppmtogif takes them.
    def colour_row(y):
        return b''.join(bytes([x % 8 * 32, y % 8 * 32, (x + y) % 4 * 64]) for x in range(w))
    open(d + '/in.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + periodic(8, colour_row))
    # Both pictures again with a colour table, for ImageMagick: given direct
    # colours its GIF writer runs its quantiser, which clears a 128 MiB table
    # for every picture (a second of work for a few pixels). Given a table it
    # keeps it, and one entry per colour used (in the order they appear)
    # gives the table sizes the quantiser chose; the bilevel table is black
    # first, as it is from a PBM.
    table = {}
    def index_row(y):
        r = colour_row(y)
        return bytes(table.setdefault(r[i:i + 3], len(table)) for i in range(0, len(r), 3))
    im = Image.frombytes('P', (w, h), periodic(8, index_row))
    im.putpalette(b''.join(table))
    im.save(d + '/in_im.png', compress_level=1)
    im = Image.frombytes('P', (w, h), periodic(7, lambda y: bytes(
        0 if (x * 3 + y * 5) % 7 < 3 else 1 for x in range(w))))
    im.putpalette([0, 0, 0, 255, 255, 255])
    im.save(d + '/in_bw.png', compress_level=1)
    im = Image.frombytes('P', (w, h), periodic(37, lambda y: bytes((x * 7 + y * 3) % 37 for x in range(w))))
    im.putpalette([v for k in range(37) for v in (k * 7, 255 - k * 5, (k * 31) % 256)])
    im.save(d + '/pillow.gif')
def patch(d, src, dst, how):
    b = bytearray(open(d + '/' + src, 'rb').read())
    flags = b[10]
    n = 3 * (2 << (flags & 7))
    table = bytes(b[13:13 + n])
    if how == 'white_first':
        b[13:13 + n] = table[3:6] + table[0:3] + table[6:]
    elif how == 'local':
        # The global table moves behind the image descriptor, which follows
        # any extensions and stray zeros.
        at = 13 + n
        while b[at] != 0x2C:
            if b[at] == 0x21:
                at += 2
                while b[at] != 0:
                    at += b[at] + 1
            at += 1
        desc = bytearray(b[at:at + 10])
        desc[9] = (desc[9] & 0x40) | 0x80 | (flags & 7)
        b = b[:10] + bytes([flags & 0x70]) + b[11:13] + b[13 + n:at] + desc + table + b[at + 10:]
    open(d + '/' + dst, 'wb').write(bytes(b))
)";

// A folder and the size of the picture made in it.
struct Picture {
    const kv::test::TempDir* dir;
    int w, h;
};

class GIFPeers : public codec_test::QuietReports {
protected:
    void SetUp() override {
        QuietReports::SetUp();
        REQUIRE_TOOLS("convert", "ppmtogif", "gif2rgb");
        if (!kv::test::have_python_modules({"PIL"})) {
            GTEST_SKIP() << "Pillow is missing (scripts/setup.sh installs it)";
        }
    }

    // Makes every file for a picture of w x h in each folder.
    void make(const std::vector<Picture>& pictures) {
        std::string made = std::string(kMaker) + "for d, w, h in zip(*[iter(sys.argv[1:])] * 3):\n"
                                                 "    make(d, int(w), int(h))\n";
        std::vector<std::string> maker{kv::test::python(), "-c", made};
        // One convert writes every ImageMagick file: each picture's list is
        // written once interlaced and once plain, then dropped.
        std::vector<std::string> magick{"convert"};
        for (const Picture& p : pictures) {
            maker.insert(maker.end(), {p.dir->path(), std::to_string(p.w), std::to_string(p.h)});
            magick.insert(magick.end(),
                          {p.dir->file("in_im.png"), "-interlace", "GIF", "-write",
                           p.dir->file("im_i.gif"), "-interlace", "None", "-write",
                           p.dir->file("im.gif"), "+delete", p.dir->file("in_bw.png"), "-interlace",
                           "GIF", "-write", p.dir->file("im_bw_i.gif"), "+delete"});
        }
        // The last picture is written as convert's output rather than dropped.
        magick.pop_back();
        magick.erase(magick.end() - 2);
        const kv::test::ToolResult m = kv::test::run_tool(maker);
        ASSERT_TRUE(m.ok()) << m.err;
        const kv::test::ToolResult c = kv::test::run_tool(magick);
        ASSERT_TRUE(c.ok()) << c.err;
        std::string patches = std::string(kMaker) + "for d in sys.argv[1:]:\n"
                                                    "    patch(d, 'pg_bw.gif', 'pg_wb.gif', "
                                                    "'white_first')\n"
                                                    "    patch(d, 'im_i.gif', 'im_i_local.gif', "
                                                    "'local')\n"
                                                    "    patch(d, 'pillow.gif', "
                                                    "'pillow_local.gif', 'local')\n";
        std::vector<std::string> patcher{kv::test::python(), "-c", patches};
        std::vector<std::string> gifs;
        for (const Picture& p : pictures) {
            const kv::test::TempDir& dir = *p.dir;
            const std::string pbm = dir.file("in.pbm"), ppm = dir.file("in.ppm");
            ASSERT_EQ(kv::test::run_with_files({"ppmtogif", "-interlace"}, ppm,
                                               dir.file("pg_i.gif"), dir.file("err")),
                      0);
            ASSERT_EQ(
                kv::test::run_with_files({"ppmtogif"}, pbm, dir.file("pg_bw.gif"), dir.file("err")),
                0);
            patcher.push_back(dir.path());
        }
        const kv::test::ToolResult patched = kv::test::run_tool(patcher);
        ASSERT_TRUE(patched.ok()) << patched.err;
        for (const Picture& p : pictures) {
            for (const auto& entry : std::filesystem::directory_iterator(p.dir->path())) {
                if (entry.path().extension() == ".gif") {
                    gifs.push_back(entry.path().string());
                }
            }
        }
        view_with_pillow(gifs);
    }

    // Checks one file against Pillow and its header record. The colour
    // code follows the table Pillow found: 2 entries give 72 when the first
    // is black, else 73; other sizes 8. `expected` (when not 0) is what the
    // file was made for.
    void check(const kv::test::TempDir& dir, const std::string& name, uint32_t expected = 0) {
        SCOPED_TRACE(name);
        const Bytes file = kv::test::read_bytes(dir.file(name));
        const Pillow peer = pillow(dir.file(name));
        const bool black_first = peer.palette.size() >= 3 && peer.palette[0] == 0 &&
                                 peer.palette[1] == 0 && peer.palette[2] == 0;
        const uint32_t color_code = peer.palette.size() == 6 ? (black_first ? 72 : 73) : 8;
        if (expected) {
            EXPECT_EQ(color_code, expected);
        }
        const Decoded d = decode(file);
        ASSERT_EQ(d.created, 1);
        EXPECT_EQ(d.description.width, peer.width);
        EXPECT_EQ(d.description.height, peer.height);
        EXPECT_EQ(d.description.format, 0x80008u);
        ASSERT_EQ(d.lines.size(), size_t(peer.height));
        EXPECT_EQ(d.last, 0);
        Bytes all;
        for (const Bytes& l : d.lines) {
            all.insert(all.end(), l.begin(), l.end());
        }
        EXPECT_TRUE(all == peer.indices);
        // The header the probe gets.
        ByteArrayInputStorage storage(file.data(), int(file.size()));
        std::unique_ptr<RstReadGIFHeader> h(RstReadGIF23::private_header(&storage));
        ASSERT_TRUE(h);
        EXPECT_EQ(storage.tell(), 0);
        const RstHeader& r = h->header();
        EXPECT_EQ(r.width, peer.width);
        EXPECT_EQ(r.height, peer.height);
        EXPECT_EQ(r.samples, 1);
        EXPECT_EQ(r.bits, color_code == 8 ? 8 : 1);
        EXPECT_EQ(r.encoding_form, 11);
        EXPECT_EQ(r.color_type, color_code == 72   ? rst_color_type_gray()
                                : color_code == 73 ? rst_color_type_gray_reverse()
                                                   : rst_color_type_rgb());
        ASSERT_TRUE(r.has_colormap());
        ASSERT_EQ(r.colormap->entries(), 256);
        for (size_t k = 0; k * 3 < peer.palette.size(); ++k) {
            const uint8_t* e = r.colormap->values() + 3 * k;
            EXPECT_EQ((Bytes{e[0], e[1], e[2]}), Bytes(peer.palette.begin() + long(3 * k),
                                                       peer.palette.begin() + long(3 * k + 3)))
                << "entry " << k;
        }
        // giflib's decoder sees the same pixels through the same table.
        const kv::test::ToolResult rgb =
            kv::test::run_tool({"gif2rgb", "-1", "-o", dir.file("giflib.rgb"), dir.file(name)});
        ASSERT_TRUE(rgb.ok()) << rgb.err;
        Bytes ours_rgb(3 * all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            std::memcpy(&ours_rgb[3 * i], r.colormap->values() + 3 * all[i], 3);
        }
        EXPECT_TRUE(ours_rgb == kv::test::read_bytes(dir.file("giflib.rgb")));
        // The information record.
        storage.to_begin();
        RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(&storage);
        int32_t* info = rst_gif_read_info(stream);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(storage.tell(), 0);
        EXPECT_EQ(info[RST_GIF_INFO_STATUS], 1);
        EXPECT_EQ(uint32_t(info[RST_GIF_INFO_COLOR_WORD]) & 0xFFFF, color_code);
        EXPECT_EQ(uint32_t(info[RST_GIF_INFO_COLOR_WORD]) >> 16, color_code == 8 ? 8u : 1u);
        EXPECT_EQ((std::vector<int32_t>{info[8], info[9]}), (std::vector<int32_t>{2048, 7}));
        std::free(info);
        stream->free(stream);
        EXPECT_TRUE(reports().empty());
    }
};

TEST_F(GIFPeers, LinesEqualPillowsIndices) {
    // Heights 1 to 9 take every combination of the four interlace passes.
    std::vector<std::unique_ptr<kv::test::TempDir>> dirs;
    std::vector<Picture> pictures;
    for (int h = 1; h <= 9; ++h) {
        for (int w : {1, 8, 13}) {
            dirs.push_back(std::make_unique<kv::test::TempDir>("gif"));
            pictures.push_back({dirs.back().get(), w, h});
        }
    }
    make(pictures);
    for (const Picture& p : pictures) {
        SCOPED_TRACE(std::to_string(p.w) + " x " + std::to_string(p.h));
        const kv::test::TempDir& dir = *p.dir;
        check(dir, "im_i.gif");
        check(dir, "im.gif");
        check(dir, "pg_i.gif");
        check(dir, "pillow.gif");
        check(dir, "im_i_local.gif");
        check(dir, "pillow_local.gif");
        check(dir, "im_bw_i.gif", 72);
        check(dir, "pg_bw.gif", 72);
        // A picture of one pixel has one colour: nothing is white-first.
        check(dir, "pg_wb.gif", p.w * p.h > 1 ? 73 : 0);
    }
}

TEST_F(GIFPeers, AnA4Page) {
    kv::test::TempDir dir("gifa4");
    make({{&dir, 2480, 3508}});
    check(dir, "pillow.gif", 8); // Pillow interlaces pages
    check(dir, "im_i.gif", 8);
    check(dir, "pg_bw.gif", 72);
}

// The decoder over files patched byte by byte from a Pillow GIF.
class GIFEdges : public GIFPeers {
protected:
    void SetUp() override {
        GIFPeers::SetUp();
        if (IsSkipped()) {
            return;
        }
        make({{&dir_, 13, 5}});
        plain_ = kv::test::read_bytes(dir_.file("pg_bw.gif"));
        interlaced_ = kv::test::read_bytes(dir_.file("im_i.gif"));
        ASSERT_EQ(plain_[10] & 0x80, 0x80);
    }
    // Offset of the image descriptor (after the global table and extensions).
    static size_t descriptor(const Bytes& b) {
        size_t at = 13 + ((b[10] & 0x80) ? 3 * size_t(2 << (b[10] & 7)) : 0);
        while (b[at] != 0x2C) {
            if (b[at] == 0x21) {
                at += 2;
                while (b[at] != 0) {
                    at += b[at] + 1;
                }
            }
            ++at;
        }
        return at;
    }
    int header_status(const Bytes& file) {
        reports().clear();
        ByteArrayInputStorage storage(file.data(), int(file.size()));
        std::unique_ptr<RstReadGIFHeader> h(RstReadGIF23::private_header(&storage));
        return h ? h->status() : reports().empty() ? 0 : reports().back().first;
    }
    kv::test::TempDir dir_{"gifedge"};
    Bytes plain_, interlaced_;
};

TEST_F(GIFEdges, BlocksBeforeTheImage) {
    const size_t at = descriptor(plain_);
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
    auto with = [&](const Bytes& inserted) {
        Bytes b = plain_;
        b.insert(b.begin() + long(at), inserted.begin(), inserted.end());
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        int status; // 0: none without a report
    } cases[] = {
        {"as made", plain_, 1},
        {"a comment and stray zeros", with({0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0, 0}), 1},
        {"two extensions", with({0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x21, 0x01, 1, 9, 1, 8, 0}), 1},
        {"a stray 0x40", with({0x40}), -3},
        {"GIF88a",
         [&] {
             Bytes b = plain_;
             b[4] = '8';
             return b;
         }(),
         0},
        {"cut inside an extension", cut(with({0x21, 0xFE, 200, 'x'}), at + 4), -3},
        {"cut after an extension's label", cut(with({0x21, 0xFE}), at + 2), -3},
        {"cut inside the local table",
         cut(kv::test::read_bytes(dir_.file("pillow_local.gif")),
             descriptor(kv::test::read_bytes(dir_.file("pillow_local.gif"))) + 14),
         -3},
        {"cut inside the global table", Bytes(plain_.begin(), plain_.begin() + 15), -3},
        {"cut inside the screen descriptor", Bytes(plain_.begin(), plain_.begin() + 9), -3},
        {"no image",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x3B},
         -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(header_status(c.file), c.status);
        if (c.status == 0) {
            EXPECT_TRUE(reports().empty());
        }
    }
}

TEST_F(GIFEdges, CodeSizesOutsideOneToEightAreRefused) {
    const size_t at = descriptor(plain_) + 10; // the code size byte (no local table)
    ASSERT_EQ(plain_[at], 2);
    for (int size : {0, 9, 12, 255}) {
        Bytes b = plain_;
        b[at] = uint8_t(size);
        EXPECT_EQ(decode(b).created, -3) << size;
        EXPECT_EQ(header_status(b), -3) << size;
    }
}

TEST_F(GIFEdges, InterlacedRowsComeInOrderAndSkipsAreClamped) {
    const Pillow peer = pillow(dir_.file("im_i.gif"));
    ASSERT_EQ(peer.height, 5);
    auto row = [&](int y) {
        return Bytes(peer.indices.begin() + 13 * y, peer.indices.begin() + 13 * (y + 1));
    };
    // The file holds rows 0, 4, 2, 1, 3.
    Decoded all = decode(interlaced_);
    ASSERT_EQ(all.lines.size(), 5u);
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(all.lines[size_t(y)], row(y)) << y;
    }
    struct Case {
        int skip, count;
        std::vector<int> rows;
    } cases[] = {
        {2, 2, {2, 3}}, {1, 100, {1, 2, 3, 4}}, {5, 3, {4}}, {100, 1, {4}}, {0, 1, {0}},
    };
    for (const Bytes* file : {&interlaced_, &plain_}) {
        const Pillow p = pillow(dir_.file(file == &plain_ ? "pg_bw.gif" : "im_i.gif"));
        for (const Case& c : cases) {
            const Decoded d = decode(*file, c.skip, c.count);
            ASSERT_EQ(d.created, 1);
            EXPECT_EQ(d.description.height, int(c.rows.size()));
            ASSERT_EQ(d.lines.size(), c.rows.size()) << c.skip << " " << c.count;
            for (size_t k = 0; k < c.rows.size(); ++k) {
                EXPECT_EQ(d.lines[k], Bytes(p.indices.begin() + 13 * c.rows[k],
                                            p.indices.begin() + 13 * (c.rows[k] + 1)));
            }
        }
    }
}

TEST_F(GIFEdges, ACutInterlacedImageGivesNoLineOfAnUnfilledBuffer) {
    // Cut inside the image data: where the even rows are not all there no
    // line is handed out; where an odd row is missing the lines before it
    // are right; and the failure stays.
    const size_t data = descriptor(interlaced_) + 11;
    ASSERT_LT(data + 8, interlaced_.size());
    for (size_t keep : {data + 2, (data + interlaced_.size()) / 2, interlaced_.size() - 8}) {
        Bytes cut(interlaced_.begin(), interlaced_.begin() + long(keep));
        const Decoded d = decode(cut);
        ASSERT_EQ(d.created, 1) << keep;
        EXPECT_LT(d.last, 0) << keep;
        EXPECT_EQ(d.after, d.last) << keep;
        const Pillow peer = pillow(dir_.file("im_i.gif"));
        for (size_t y = 0; y < d.lines.size(); ++y) {
            EXPECT_EQ(d.lines[y], Bytes(peer.indices.begin() + 13 * long(y),
                                        peer.indices.begin() + 13 * long(y + 1)))
                << keep << " row " << y;
        }
    }
}

TEST_F(GIFEdges, TheStreamKeepsItsByteOrder) {
    for (const Bytes* file : {&plain_, &interlaced_}) {
        for (size_t keep : {file->size(), size_t(9), size_t(15)}) {
            ByteArrayInputStorage storage(file->data(), int(keep));
            RuvalinStream* stream = rstCreateStreamByRuvalinInputStorage(&storage);
            ASSERT_EQ(stream->set_byte_order(stream, 0), 0);
            RstInstanceTamvir* gif = rst_gif_decoder_create(stream, 0, 10);
            // Big-endian still: the order before this call is big-endian.
            EXPECT_EQ(stream->set_byte_order(stream, 0), 0) << keep;
            if (gif->status < 1) {
                EXPECT_EQ(storage.tell(), 0) << "a failed create moves the stream back";
            }
            gif->end(gif);
            stream->free(stream);
        }
    }
}

} // namespace
