// Geometry against outside tools: netpbm's pamcat, ImageMagick's combine,
// scale and interpolative resize, libvips' shrink and Pillow's nearest
// neighbour, and the thumbnail chains of the PDF and Vmz writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/rle_convert.h"
#include "imaging/geometry/align_x.h"
#include "imaging/geometry/merge_8bit_planes.h"
#include "imaging/geometry/rotate90.h"
#include "imaging/geometry/rotate90_rle.h"
#include "imaging/geometry/scale.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "tests/support/files.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

// Each test draws its input from fixed seeds or formulas, writes it as a netpbm file, has an
// outside tool transform that file, and compares the result with what the library's own node chain
// gives for the same raster. Exact operations must match byte for byte, interpolating ones within
// a small step.
class GeometryPeer : public ::testing::Test {
protected:
    void need(const std::vector<std::string>& tools) {
        for (const std::string& tool : tools) {
            if (!kv::test::have_tool(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
            }
        }
    }
    void run(const std::vector<std::string>& argv) {
        kv::test::ToolOptions options;
        // Covers the slow runs too, such as vips and convert on a 2480 x 3508 page.
        options.timeout = std::chrono::seconds(300);
        auto result = kv::test::run_tool(argv, options);
        ASSERT_TRUE(result.ok()) << argv[0] << ": " << result.err;
    }
    std::string file(const std::string& name) { return dir_.file(name); }
    // The netpbm file `in` as `pamflip flag` turns it.
    Raster flipped(const std::string& flag, const std::string& in) {
        kv::test::ToolResult r = kv::test::run_tool({"pamflip", flag, in});
        EXPECT_TRUE(r.ok()) << r.err;
        // Every call overwrites the same flipped.pam, so the result is read into a Raster at once
        // and nothing may keep the path for later.
        kv::test::write_text(file("flipped.pam"), r.out);
        return kv::test::read_pnm(file("flipped.pam"));
    }

    // Largest difference between two rasters of one size; -1 when the sizes
    // differ.
    static int largest_difference(const Raster& a, const Raster& b) {
        // The loop below indexes both byte arrays with one counter, so differing sizes have to
        // leave before it.
        if (a.header.width != b.header.width || a.header.height != b.header.height ||
            a.bytes.size() != b.bytes.size()) {
            ADD_FAILURE() << "sizes " << a.header.width << "x" << a.header.height << " and "
                          << b.header.width << "x" << b.header.height;
            // The callers test for "at most 1" or "at most 2", which -1 would pass. The
            // ADD_FAILURE above is what makes a size mismatch fail the test.
            return -1;
        }
        int most = 0;
        for (size_t i = 0; i < a.bytes.size(); ++i) {
            most = std::max(most, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
        }
        return most;
    }

    // Takes ownership of the node: the drained raster is built first, then the owner releases the
    // node on return. The caller must not use the node afterwards. A null node, from a refused
    // create(), records a failure and gives an empty raster instead of a crash.
    static Raster ours(RstRoot* node) {
        EXPECT_TRUE(node);
        RstNodePtr owner(node);
        return node ? kv::test::drain(node) : Raster();
    }

    // gtest builds a new fixture object for each test, so names such as page.ppm can recur in
    // several tests.
    kv::test::TempDir dir_;
};

TEST_F(GeometryPeer, QuarterTurnsEqualPamflip) {
    need({"pamflip"});
    // A fixed seed, with plain remainders instead of a library distribution, gives the same page
    // sizes on every run and platform, so a failure can be repeated.
    std::mt19937 random(2024);
    struct Depth {
        int bits, samples;
    } depths[] = {{1, 1}, {8, 1}, {8, 3}, {8, 4}};
    struct Turn {
        int degrees;
        // The library counts degrees clockwise, so 270 pairs with pamflip's counterclockwise
        // quarter turn.
        const char* flag;
    } turns[] = {{90, "-cw"}, {180, "-r180"}, {270, "-ccw"}};
    // Runs on across the depths, from 0 to 11, so that each page has its own file name and its own
    // noise seed, n + 1.
    int n = 0;
    for (const Depth& d : depths) {
        for (int trial = 0; trial < 3; ++trial, ++n) {
            const int w = 1 + int(random() % 700);
            const int h = 1 + int(random() % 700);
            Raster page = kv::test::make_noise(w, h, d.bits, d.samples, uint32_t(n + 1));
            // The bit depth matters only for one sample; the four table rows thus get reversed
            // gray, gray, RGB and CMYK, in that order.
            page.header.color_type = d.samples == 1   ? (d.bits == 1 ? rst_color_type_gray_reverse()
                                                                     : rst_color_type_gray())
                                     : d.samples == 3 ? rst_color_type_rgb()
                                                      : rst_color_type_cmyk();
            const std::string in = file("page" + std::to_string(n) + ".pam");
            kv::test::write_pnm(in, page);
            for (const Turn& t : turns) {
                // Computed once per turn, because the plain, the block-wise and the run-length
                // results are all held against it.
                Raster want = flipped(t.flag, in);
                for (bool block : {false, true}) {
                    Raster got =
                        ours(RstRotate90::create(kv::test::raster_reader(page), t.degrees, block));
                    // Equal bytes alone would not prove equal shape: 1-bit lines of 9 and of 16
                    // pixels both fill two bytes.
                    ASSERT_EQ(got.header.width, want.header.width);
                    ASSERT_EQ(got.bytes, want.bytes)
                        << d.bits << "x" << d.samples << " " << w << "x" << h << " " << t.flag
                        << (block ? " block" : "");
                }
                if (d.bits == 1) {
                    // The turn works on run-length lines here. Decoding afterwards brings them
                    // back to packed bits, so the same pamflip result serves as the reference.
                    RstRoot* runs = RstEncodeRLE::create(kv::test::raster_reader(page));
                    Raster got = ours(RstDecodeRLE::create(RstRotate90::create(runs, t.degrees)));
                    ASSERT_EQ(got.bytes, want.bytes)
                        << "run-length " << w << "x" << h << " " << t.flag;
                }
            }
            if (d.bits == 1) {
                // Mirroring has no angle, so it is checked once per page, outside the loop over
                // the turns.
                Raster want = flipped("-lr", in);
                RstRoot* runs = RstEncodeRLE::create(kv::test::raster_reader(page));
                Raster got = ours(RstDecodeRLE::create(RstMirrorXRLE::create(runs)));
                ASSERT_EQ(got.bytes, want.bytes) << "mirror " << w << "x" << h;
            }
        }
    }
}

// Widths 3, 5 and 9 make a 17-pixel line of three bytes. The second part starts at bit 3 and must
// be shifted into place, the third starts on the byte boundary at bit 8, and its last pixel spills
// alone into the third byte.
TEST_F(GeometryPeer, OneBitJoiningEqualsPamcat) {
    need({"pamcat"});
    std::vector<Raster> parts;
    std::vector<std::string> argv{"pamcat", "-leftright"};
    std::vector<RstRoot*> inputs;
    int i = 0;
    for (int w : {3, 5, 9}) {
        parts.push_back(kv::test::make_noise(w, 7, 1, 1, uint32_t(w)));
        argv.push_back(file("p" + std::to_string(i++) + ".pbm"));
        kv::test::write_pnm(argv.back(), parts.back());
    }
    // The readers are made in a second loop, once the vector has stopped growing: push_back may
    // move the rasters, and an address taken from one earlier would go stale.
    for (const Raster& p : parts) {
        inputs.push_back(kv::test::raster_reader(p));
    }
    // pamcat writes the joined image to standard output, so the result object is needed here and
    // run(), which drops it, will not do.
    auto joined = kv::test::run_tool(argv);
    ASSERT_TRUE(joined.ok()) << joined.err;
    kv::test::write_text(file("joined.pbm"), joined.out);
    Raster theirs = kv::test::read_pnm(file("joined.pbm"));
    Raster mine = ours(RstAlignX::create(&inputs));
    EXPECT_EQ(mine.header.width, 17);
    EXPECT_EQ(mine.bytes, theirs.bytes);
}

TEST_F(GeometryPeer, PlaneMergeEqualsImageMagickCombine) {
    need({"convert"});
    std::vector<Raster> planes;
    std::vector<RstRoot*> inputs;
    std::vector<std::string> argv{"convert"};
    // Seeds 40 to 42 give three different planes, so planes merged in the wrong order would show
    // up as different bytes.
    for (int j = 0; j < 3; ++j) {
        planes.push_back(kv::test::make_noise(23, 9, 8, 1, uint32_t(40 + j)));
        argv.push_back(file("plane" + std::to_string(j) + ".pgm"));
        kv::test::write_pnm(argv.back(), planes.back());
    }
    for (const Raster& p : planes) {
        inputs.push_back(kv::test::raster_reader(p));
    }
    // The operator follows the file names because convert applies it to the images read so far;
    // they become red, green and blue in that order.
    argv.insert(argv.end(), {"-combine", "-depth", "8", "ppm:" + file("rgb.ppm")});
    run(argv);
    Raster mine = ours(RstMerge8bitPlanes::create(&inputs, rst_color_type_rgb()));
    EXPECT_EQ(mine.bytes, kv::test::read_pnm(file("rgb.ppm")).bytes);
}

TEST_F(GeometryPeer, AreaReductionEqualsVipsShrink) {
    need({"vips"});
    struct Case {
        int samples, fx, fy;
    } cases[] = {{1, 2, 2}, {3, 3, 5}, {3, 7, 1}, {1, 1, 4}, {3, 33, 33}};
    for (const Case& c : cases) {
        // Cut to multiples of the factors: vips averages partial blocks at
        // the edges, which area reduction leaves out.
        const int w = c.fx * (300 / c.fx), h = c.fy * (200 / c.fy);
        // For factors 33 x 33 the page is 297 x 198 and reduces to 9 x 6. The seed, 10 * fx + fy,
        // differs for each of the five cases.
        Raster page = kv::test::make_noise(w, h, 8, c.samples, uint32_t(c.fx * 10 + c.fy));
        const std::string in = file(c.samples == 1 ? "in.pgm" : "in.ppm");
        const std::string out = file(c.samples == 1 ? "out.pgm" : "out.ppm");
        kv::test::write_pnm(in, page);
        run({"vips", "shrink", in, out, std::to_string(c.fx), std::to_string(c.fy)});
        Raster mine = ours(
            RstScaleIAR::create(kv::test::raster_reader(page), uint32_t(c.fx), uint32_t(c.fy)));
        // No tolerance: the block averages must also be rounded as vips rounds them.
        EXPECT_EQ(largest_difference(mine, kv::test::read_pnm(out)), 0)
            << "factors " << c.fx << " x " << c.fy << ", " << c.samples << " samples";
    }
}

TEST_F(GeometryPeer, SmoothReductionsNearImageMagick) {
    need({"convert"});
    Raster page = kv::test::make_raster_page(600, 450, 3);
    kv::test::write_pnm(file("page.ppm"), page);
    for (auto [w, h] : {std::pair{400, 300}, {250, 170}, {123, 77}}) {
        // The exclamation mark makes ImageMagick ignore the aspect ratio. Without it, 250x170
        // would come out as about 227x170, since the page is 4 to 3.
        const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
        run({"convert", file("page.ppm"), "-scale", size, file("pp.ppm")});
        run({"convert", file("page.ppm"), "-interpolate", "bilinear", "-interpolative-resize", size,
             file("li.ppm")});
        Raster pp = ours(RstScalePP::create(kv::test::raster_reader(page), w, uint32_t(h)));
        Raster li = ours(RstScaleLI::create(kv::test::raster_reader(page), w, uint32_t(h)));
        // Away from the hard edges of the page both agree within one step;
        // compare a smooth region only.
        auto smooth = [&](Raster r) {
            Raster cut(w / 4, h / 5, 8, 3);
            for (int y = 0; y < cut.header.height; ++y) {
                std::copy_n(r.line(y + h / 10), cut.line_bytes, cut.line(y));
            }
            return cut;
        };
        EXPECT_LE(largest_difference(smooth(pp), smooth(kv::test::read_pnm(file("pp.ppm")))), 1)
            << "PP to " << size;
        EXPECT_LE(largest_difference(smooth(li), smooth(kv::test::read_pnm(file("li.ppm")))), 1)
            << "LI to " << size;
    }
}

TEST_F(GeometryPeer, NearestNeighbourPicksPillowsPixelOrANeighbour) {
    need({"/usr/bin/python3"});
    // The interpreter can be present without Pillow, so the import is tried by itself before any
    // image is made.
    if (!kv::test::run_tool({"/usr/bin/python3", "-c", "import PIL"}).ok()) {
        GTEST_SKIP() << "Pillow is not installed (package python3-pil)";
    }
    // Red and green name the column, blue the line.
    const int width = 1200, height = 3;
    Raster ramp(width, height, 8, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = ramp.line(y) + 3 * x;
            // One byte cannot hold 1200 columns, so the number is split: column 1000 is stored as
            // 232 and 3, and column() gets back 232 + 256 * 3.
            p[0] = uint8_t(x & 0xFF);
            p[1] = uint8_t(x >> 8);
            p[2] = uint8_t(y);
        }
    }
    kv::test::write_pnm(file("ramp.ppm"), ramp);
    auto column = [](const Raster& r, int x) {
        return int(r.line(0)[3 * x]) + 256 * int(r.line(0)[3 * x + 1]);
    };
    // Indexed by the enlargement factor, 2 to 4.
    int most_at[5] = {};
    // 2x and 4x steps are whole in 1/4096 units; 3x drifts.
    for (int to : {600, 400, 300, 1000, 777, 2400, 3600, 4800}) {
        const std::string out = file("nn.ppm");
        run({"/usr/bin/python3", "-c",
             "import sys; from PIL import Image; "
             "Image.open(sys.argv[1]).resize((int(sys.argv[3]), int(sys.argv[4])), "
             "Image.NEAREST).save(sys.argv[2])",
             file("ramp.ppm"), out, std::to_string(to), std::to_string(height)});
        Raster theirs = kv::test::read_pnm(out);
        Raster mine = ours(RstScaleNN::create(kv::test::raster_reader(ramp), to, height));
        // True when the source step per output pixel is a whole number of 1/4096 units: 4915200 /
        // 2400 is 2048, but 4915200 / 3600 is 1365.33. Whole steps gather no error, so those
        // widths must match Pillow in every column; the others may be one column off.
        const bool exact = (int64_t(width) * 4096) % to == 0;
        int most = 0;
        for (int x = 0; x < to; ++x) {
            const int d = std::abs(column(mine, x) - column(theirs, x));
            most = std::max(most, d);
            if (exact) {
                ASSERT_EQ(d, 0) << "to " << to << " column " << x;
            }
        }
        EXPECT_LE(most, 1) << "to " << to << ": a neighbour at most";
        if (to == 2 * width) {
            most_at[2] = most;
        } else if (to == 3 * width) {
            most_at[3] = most;
        } else if (to == 4 * width) {
            most_at[4] = most;
        }
    }
    // Properties go into gtest's XML report, so the measured differences are kept even when the
    // test passes.
    RecordProperty("largest_column_difference_2x", most_at[2]);
    RecordProperty("largest_column_difference_3x", most_at[3]);
    RecordProperty("largest_column_difference_4x", most_at[4]);
    std::printf("nearest neighbour, largest column difference to Pillow: 2x %d, 3x %d, 4x %d\n",
                most_at[2], most_at[3], most_at[4]);
}

// The PDF writer's thumbnails: area reduction by page height / 105, then
// linear interpolation to at most 105 pixels on the longer side.
TEST_F(GeometryPeer, PdfThumbnailChainNearVipsAndImageMagick) {
    need({"vips", "convert"});
    // The integer division gives 33, so area reduction leaves 75 x 106 whole blocks, just above
    // the 74 x 105 that interpolation then has to reach.
    const int width = 2480, height = 3508, factor = height / 105;
    Raster rgb = kv::test::make_raster_page(width, height, 3, 5);
    Raster bits(width, height, 1, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Comparing two booleans with != flips the threshold in every other 40-pixel square.
            // In the top left square a bit is set where red is at most 120, in the square beside
            // it where red is above 120.
            if ((rgb.line(y)[3 * x] > 120) != ((x / 40 + y / 40) % 2 == 0)) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                bits.line(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    const int tw = 74, th = 105;
    struct Page {
        const Raster* raster;
        std::string name;
    } pages[] = {{&rgb, "rgb.ppm"}, {&bits, "bits.pbm"}};
    for (const Page& p : pages) {
        kv::test::write_pnm(file(p.name), *p.raster);
        // vips reads a PBM as 0 and 255; the library widens 1 bits the same way.
        const std::string shrunk = file(p.raster->header.bits == 1 ? "shrunk.pgm" : "shrunk.ppm");
        const std::string thumb = file(p.raster->header.bits == 1 ? "thumb.pgm" : "thumb.ppm");
        if (p.raster->header.bits == 1) {
            // Widens the bits to 8-bit gray before the shrink, as the library's chain below also
            // does before its reduction.
            run({"convert", file(p.name), "-depth", "8", file("gray.pgm")});
            run({"vips", "shrink", file("gray.pgm"), shrunk, std::to_string(factor),
                 std::to_string(factor)});
        } else {
            run({"vips", "shrink", file(p.name), shrunk, std::to_string(factor),
                 std::to_string(factor)});
        }
        run({"convert", shrunk, "-interpolate", "bilinear", "-interpolative-resize",
             std::to_string(tw) + "x" + std::to_string(th) + "!", thumb});
        RstRoot* node = kv::test::raster_reader(*p.raster);
        if (p.raster->header.bits == 1) {
            // In a PBM a 0 bit is white and a 1 bit black, hence 255 before 0; swapped, the
            // thumbnail would be the negative of the one vips and convert make.
            node = RstConvertBits1To8::create(node, 255, 0);
        }
        // Each stage takes the previous node as its input, so only the last one is drained. The
        // order has to match the tools' side: shrink first, then interpolate.
        node = RstScaleIAR::create(node, uint32_t(factor), uint32_t(factor));
        node = RstScaleLI::create(node, tw, th);
        Raster mine = ours(node);
        const int most = largest_difference(mine, kv::test::read_pnm(thumb));
        std::printf("PDF thumbnail of %s: largest difference %d\n", p.name.c_str(), most);
        // Unlike the smooth-region test, this compares the whole thumbnail, hard edges included,
        // after two stages that each round.
        EXPECT_LE(most, 2) << p.name;
    }
}

// The Vmz writer's thumbnails: pixel-proportional scaling of a 300 dpi page
// to 12.5 dpi.
TEST_F(GeometryPeer, VmzThumbnailChainNearImageMagickScale) {
    need({"convert"});
    const int width = 2480, height = 3508;
    // The casts cut off the fraction: 103.33 becomes 103 and 146.17 becomes 146. Both sides get
    // these same whole numbers, so the sizes agree.
    const int tw = int(width * 12.5 / 300), th = int(height * 12.5 / 300);
    Raster rgb = kv::test::make_raster_page(width, height, 3, 9);
    kv::test::write_pnm(file("page.ppm"), rgb);
    run({"convert", file("page.ppm"), "-scale", std::to_string(tw) + "x" + std::to_string(th) + "!",
         file("thumb.ppm")});
    Raster mine = ours(RstScalePP::create(kv::test::raster_reader(rgb), tw, uint32_t(th)));
    const int most = largest_difference(mine, kv::test::read_pnm(file("thumb.ppm")));
    std::printf("Vmz thumbnail %dx%d: largest difference %d\n", tw, th, most);
    // The limit holds for every pixel here, with no region cut out.
    EXPECT_LE(most, 1);
}

} // namespace
