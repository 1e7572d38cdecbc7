// The JPEG reader against libjpeg-turbo's cjpeg, jpegtran and djpeg: pages
// made at run time, decoded by us and by djpeg, compared sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/core/color_type.h"
#include "imaging/jpeg/simd/jpeg_simd.h"
#include "imaging/jpeg/tests/jpeg_read_support.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/portable_switch.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using jpegread::decode;
using jpegread::decode_with;
using jpegread::max_difference;

class JpegReadPeer : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"cjpeg", "djpeg", "jpegtran"}) {
            if (!kv::test::have_tool(t)) {
                GTEST_SKIP() << t << " is missing (scripts/setup.sh installs libjpeg-turbo-progs)";
            }
        }
    }

    // A page of the given size as PPM (3) or PGM (1).
    std::string page(int w, int h, int comps, uint32_t seed = 1) {
        std::string path = dir.file("p" + std::to_string(w) + "x" + std::to_string(h) + "c" +
                                    std::to_string(comps) + ".pnm");
        jpegtest::write_pnm(path, w, h, comps, jpegtest::make_page(w, h, comps, seed));
        return path;
    }

    // A photograph-like page, whose blocks keep many AC coefficients: every
    // refinement scan corrects and adds values in nearly every block.
    std::string dense_page(int w, int h, int comps) {
        std::string path = dir.file("d" + std::to_string(w) + "x" + std::to_string(h) + "c" +
                                    std::to_string(comps) + ".pnm");
        jpegtest::write_pnm(path, w, h, comps, kv::test::make_dense_page(w, h, comps));
        return path;
    }

    std::vector<uint8_t> run_bytes(const std::vector<std::string>& argv) {
        kv::test::ToolResult r = kv::test::run_tool(argv);
        EXPECT_TRUE(r.ok()) << argv[0] << ": " << r.err;
        return std::vector<uint8_t>(r.out.begin(), r.out.end());
    }

    std::vector<uint8_t> cjpeg(const std::vector<std::string>& args, const std::string& in) {
        std::vector<std::string> argv{"cjpeg"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(in);
        return run_bytes(argv);
    }

    // djpeg's pixels of a stream.
    std::vector<uint8_t> djpeg(const std::vector<uint8_t>& jpeg,
                               const std::vector<std::string>& args) {
        std::string in = dir.file("in" + std::to_string(counter++) + ".jpg");
        kv::test::write_bytes(in, jpeg);
        std::string out = in + ".pnm";
        std::vector<std::string> argv{"djpeg", "-pnm", "-outfile", out};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(in);
        kv::test::ToolResult r = kv::test::run_tool(argv);
        EXPECT_TRUE(r.ok()) << r.err;
        int w = 0, h = 0, c = 0;
        return jpegtest::read_pnm(out, &w, &h, &c);
    }

    std::vector<uint8_t> jpegtran(const std::vector<std::string>& args,
                                  const std::vector<uint8_t>& jpeg) {
        std::string in = dir.file("t" + std::to_string(counter++) + ".jpg");
        kv::test::write_bytes(in, jpeg);
        std::vector<std::string> argv{"jpegtran"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(in);
        return run_bytes(argv);
    }

    kv::test::TempDir dir{"jpegread"};
    int counter = 0;
};

struct Sized {
    int w, h;
};
const Sized kSizes[] = {{1, 1}, {7, 9}, {17, 33}, {1001, 3}, {96, 80}};

// The full-size path: gray and Y are byte-equal to djpeg's integer IDCT,
// RGB through our colour row within 1 of djpeg without fancy up-sampling.
TEST_F(JpegReadPeer, BaselineMatchesTheIntegerIdct) {
    struct Variant {
        std::vector<std::string> args;
        int comps;
    } variants[] = {
        {{"-quality", "50", "-sample", "2x2"}, 3},
        {{"-quality", "75", "-sample", "2x1"}, 3},
        {{"-quality", "95", "-sample", "1x1"}, 3},
        {{"-optimize", "-sample", "4x1"}, 3},
        {{"-sample", "1x2"}, 3},
        {{"-restart", "1"}, 3},
        {{"-restart", "5B", "-sample", "2x2"}, 3},
        {{"-grayscale"}, 3},
        {{"-quality", "75"}, 1},
        {{"-restart", "1", "-optimize"}, 1},
    };
    int worst_rgb = 0;
    for (const Sized& s : kSizes) {
        for (const Variant& v : variants) {
            std::string in = page(s.w, s.h, v.comps);
            std::vector<uint8_t> jpeg = cjpeg(v.args, in);
            SCOPED_TRACE(testing::PrintToString(v.args) + " " + std::to_string(s.w) + "x" +
                         std::to_string(s.h));
            jpegread::Decoded ours = decode(jpeg);
            ASSERT_TRUE(ours.made);
            ASSERT_EQ(ours.failure, 1);
            ASSERT_EQ(ours.width, s.w);
            ASSERT_EQ(ours.height, s.h);
            bool gray = v.comps == 1 || v.args[0] == "-grayscale";
            std::vector<uint8_t> y = djpeg(jpeg, {"-grayscale", "-dct", "int"});
            if (gray) {
                EXPECT_EQ(ours.samples, 1);
                EXPECT_EQ(max_difference(ours.pixels, y), 0);
                continue;
            }
            EXPECT_EQ(ours.samples, 3);
            EXPECT_EQ(max_difference(jpegread::channel0(ours.pixels), y), 0);
            std::vector<uint8_t> rgb = djpeg(jpeg, {"-dct", "int", "-nosmooth"});
            int d = max_difference(jpegread::ycbcr_to_rgb(ours.pixels), rgb);
            EXPECT_GE(d, 0);
            EXPECT_LE(d, 1);
            worst_rgb = d > worst_rgb ? d : worst_rgb;
        }
    }
    std::printf("baseline RGB: largest difference %d\n", worst_rgb);
}

TEST_F(JpegReadPeer, ProgressiveAndLuminanceOnlyWithinTwo) {
    std::string colour = page(97, 61, 3, 5);
    std::string gray = page(50, 33, 1, 6);
    std::vector<uint8_t> base = cjpeg({"-sample", "2x2"}, colour);
    std::string scans = dir.file("cbcr.scans");
    // DC of all three, then AC of Y, then one refinement; Cb and Cr share a
    // DC refinement scan of their own.
    kv::test::write_text(scans, "0,1,2: 0-0, 0, 1;\n0: 1-63, 0, 0;\n1,2: 0-0, 1, 0;\n"
                                "0: 0-0, 1, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n");
    struct Case {
        const char* name;
        std::vector<uint8_t> jpeg;
        int comps;
    } cases[] = {
        {"cjpeg -progressive", cjpeg({"-progressive", "-sample", "2x1"}, colour), 3},
        {"cjpeg -progressive gray", cjpeg({"-progressive"}, gray), 1},
        {"jpegtran -progressive", jpegtran({"-progressive"}, base), 3},
        {"jpegtran -scans", jpegtran({"-scans", scans}, base), 3},
        {"cjpeg -progressive -restart", cjpeg({"-progressive", "-restart", "2B"}, colour), 3},
    };
    // The fast AAN transform truncates where the integer IDCT rounds: its
    // samples stay within 2 of djpeg's; in RGB a chroma difference of 1 grows
    // by up to 1.772 (the Cb weight of blue), hence 3 there.
    int worst = 0, worst_rgb = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jpegread::Decoded ours = decode(c.jpeg);
        ASSERT_TRUE(ours.made);
        ASSERT_EQ(ours.failure, 1);
        std::vector<uint8_t> y = c.comps == 3 ? jpegread::channel0(ours.pixels) : ours.pixels;
        int d = max_difference(y, djpeg(c.jpeg, {"-grayscale", "-dct", "int"}));
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 2);
        worst = d > worst ? d : worst;
        if (c.comps == 3) {
            int drgb = max_difference(jpegread::ycbcr_to_rgb(ours.pixels),
                                      djpeg(c.jpeg, {"-dct", "int", "-nosmooth"}));
            EXPECT_GE(drgb, 0);
            EXPECT_LE(drgb, 3);
            worst_rgb = drgb > worst_rgb ? drgb : worst_rgb;
        }
    }
    // Luminance only, beside djpeg -grayscale.
    for (const std::vector<uint8_t>& jpeg : {base, cases[0].jpeg}) {
        jpegread::Decoded y = decode_with(jpeg, 1, true);
        ASSERT_EQ(y.samples, 1);
        int d = max_difference(y.pixels, djpeg(jpeg, {"-grayscale", "-dct", "int"}));
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 2);
        worst = d > worst ? d : worst;
    }
    std::printf("progressive and luminance only: largest difference %d, RGB %d\n", worst,
                worst_rgb);
}

// jpegtran makes progressive streams of a baseline stream's own
// coefficients, so the progressive decoder must give exactly the samples of
// the baseline stream through the same transform (the fast one, which the
// baseline path takes when asked for bands of lines): every scan kind,
// successive approximation at several bit positions, end-of-band runs, and
// chroma in scans of their own.
TEST_F(JpegReadPeer, ProgressiveScansGiveTheBaselineCoefficients) {
    std::string scans = dir.file("refine.scans");
    kv::test::write_text(scans, "0,1,2: 0-0, 0, 2;\n0: 1-5, 0, 3;\n0: 6-63, 0, 3;\n"
                                "1: 1-63, 0, 1;\n2: 1-63, 0, 2;\n0,1,2: 0-0, 2, 1;\n"
                                "0: 1-63, 3, 2;\n0: 1-63, 2, 1;\n2: 1-63, 2, 1;\n"
                                "0,1,2: 0-0, 1, 0;\n0: 1-9, 1, 0;\n0: 10-63, 1, 0;\n"
                                "1: 1-63, 1, 0;\n2: 1-63, 1, 0;\n");
    struct Case {
        Sized size;
        std::vector<std::string> args;
        int comps;
    } cases[] = {
        {{96, 80}, {"-sample", "2x2", "-quality", "90"}, 3},
        {{203, 117}, {"-sample", "1x1", "-quality", "75"}, 3},
        {{61, 47}, {"-sample", "2x1", "-quality", "98"}, 3},
        {{130, 70}, {"-quality", "85"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> base = cjpeg(c.args, page(c.size.w, c.size.h, c.comps, 13));
        // Bands of all lines but one: the band never ends inside the image.
        const std::vector<uint8_t> want = jpegread::engine_lines(base, c.size.h - 1);
        ASSERT_EQ(want.size(), size_t(c.size.w) * c.size.h * c.comps);
        std::vector<std::vector<std::string>> scripts = {{"-progressive"}};
        if (c.comps == 3) {
            scripts.push_back({"-scans", scans});
        }
        for (const std::vector<std::string>& script : scripts) {
            SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(script));
            const std::vector<uint8_t> progressive = jpegtran(script, base);
            EXPECT_EQ(jpegread::engine_lines(progressive, 0), want);
        }
    }
}

// Progressive streams with restart intervals, over a grid of page sizes,
// samplings, intervals and scan scripts, beside djpeg's decode of the same
// coefficients in sequential form (jpegtran's copy: djpeg smooths the blocks
// of progressive input, and has no switch to leave that out). The intervals
// count MCUs in the interleaved scans and blocks in the others, and several
// end where a refinement scan's end-of-band run has blocks left that take
// no bit; the scripts refine the DC and the AC coefficients once (libjpeg's
// default) and several times, with the chroma in scans of their own.
struct ProgressiveGrid {
    const char* name;
    int comps;
    const char* sample; // cjpeg's -sample; null for gray
};

void PrintTo(const ProgressiveGrid& g, std::ostream* os) {
    *os << g.name;
}

class ProgressiveRestarts : public JpegReadPeer,
                            public testing::WithParamInterface<ProgressiveGrid> {
protected:
    // Several refinement passes of every coefficient, the DC scans of the
    // chroma apart from the luminance's.
    std::string refining_script(int comps) {
        std::string path = dir.file("refine" + std::to_string(comps) + ".scans");
        kv::test::write_text(path, comps == 3 ? "0: 0-0, 0, 2;\n1,2: 0-0, 0, 2;\n0: 1-5, 0, 3;\n"
                                                "0: 6-63, 0, 3;\n1: 1-63, 0, 1;\n2: 1-63, 0, 2;\n"
                                                "0,1,2: 0-0, 2, 1;\n0: 1-63, 3, 2;\n"
                                                "0: 1-63, 2, 1;\n2: 1-63, 2, 1;\n1,2: 0-0, 1, 0;\n"
                                                "0: 0-0, 1, 0;\n0: 1-9, 1, 0;\n0: 10-63, 1, 0;\n"
                                                "1: 1-63, 1, 0;\n2: 1-63, 1, 0;\n"
                                              : "0: 0-0, 0, 3;\n0: 1-2, 0, 4;\n0: 3-63, 0, 4;\n"
                                                "0: 0-0, 3, 2;\n0: 1-63, 4, 3;\n0: 1-63, 3, 2;\n"
                                                "0: 0-0, 2, 1;\n0: 1-63, 2, 1;\n"
                                                "0: 0-0, 1, 0;\n0: 1-63, 1, 0;\n");
        return path;
    }

    // The stream decoded whole, without a report, and within the progressive
    // tolerances of djpeg's decode of its sequential copy; its luminance-only
    // decode is the luminance of the whole decode.
    void expect_beside_djpeg(const std::vector<uint8_t>& jpeg, int w, int h, int comps,
                             int* worst) {
        const std::vector<uint8_t> sequential = jpegtran({"-optimize"}, jpeg);
        jpegread::Decoded ours = decode(jpeg);
        ASSERT_TRUE(ours.made);
        ASSERT_EQ(ours.failure, 1);
        EXPECT_EQ(ours.lines, h);
        EXPECT_TRUE(ours.warnings.empty()) << testing::PrintToString(ours.warnings);
        ASSERT_EQ(ours.pixels.size(), size_t(w) * h * comps);
        const std::vector<uint8_t> y = comps == 3 ? jpegread::channel0(ours.pixels) : ours.pixels;
        const int d = max_difference(y, djpeg(sequential, {"-grayscale", "-dct", "int"}));
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 2);
        *worst = std::max(*worst, d);
        if (comps == 3) {
            const int drgb = max_difference(jpegread::ycbcr_to_rgb(ours.pixels),
                                            djpeg(sequential, {"-dct", "int", "-nosmooth"}));
            EXPECT_GE(drgb, 0);
            EXPECT_LE(drgb, 3);
            const jpegread::Decoded luminance = decode_with(jpeg, 1, true);
            EXPECT_EQ(luminance.failure, 1);
            EXPECT_TRUE(luminance.pixels == y) << "the luminance-only decode";
        }
    }
};

TEST_P(ProgressiveRestarts, DecodeAsDjpegDecodesTheirCoefficients) {
    const ProgressiveGrid& g = GetParam();
    const Sized sizes[] = {{1, 1}, {5, 3}, {16, 16}, {61, 47}, {611, 397}, {1001, 9}};
    // In MCU rows, and in MCUs (blocks in a scan of one component).
    const char* const restarts[] = {"1", "3", "1B", "2B", "7B"};
    const std::string script = refining_script(g.comps);
    std::vector<std::string> sampling;
    if (g.sample) {
        sampling = {"-sample", g.sample};
    }
    int worst = 0, streams = 0;
    for (const Sized& s : sizes) {
        const std::string in = dense_page(s.w, s.h, g.comps);
        std::vector<std::string> base_args = sampling;
        base_args.insert(base_args.end(), {"-quality", "90"});
        const std::vector<uint8_t> base = cjpeg(base_args, in);
        for (const char* restart : restarts) {
            std::vector<std::string> args = sampling;
            args.insert(args.end(), {"-progressive", "-restart", restart});
            const struct {
                const char* how;
                std::vector<uint8_t> jpeg;
            } made[] = {
                {"cjpeg -progressive", cjpeg(args, in)},
                {"jpegtran -progressive", jpegtran({"-progressive", "-restart", restart}, base)},
                {"jpegtran -scans", jpegtran({"-scans", script, "-restart", restart}, base)},
            };
            for (const auto& m : made) {
                SCOPED_TRACE(std::string(m.how) + " -restart " + restart + " " +
                             std::to_string(s.w) + "x" + std::to_string(s.h));
                expect_beside_djpeg(m.jpeg, s.w, s.h, g.comps, &worst);
                ++streams;
            }
        }
    }
    std::printf("%s: %d streams, largest luminance difference %d\n", g.name, streams, worst);
}

// A 600-dpi letter page, restarts every MCU row: 413 rows of 319 MCUs, and
// 825 rows of 638 blocks in the luminance's scans.
TEST_F(JpegReadPeer, ProgressiveRestartsOnALargePage) {
    const std::vector<uint8_t> jpeg =
        cjpeg({"-progressive", "-restart", "1", "-sample", "2x2"}, dense_page(5100, 6600, 3));
    const std::vector<uint8_t> sequential = jpegtran({"-optimize"}, jpeg);
    const jpegread::Decoded ours = decode(jpeg);
    ASSERT_EQ(ours.failure, 1);
    EXPECT_TRUE(ours.warnings.empty());
    const int d = max_difference(jpegread::channel0(ours.pixels),
                                 djpeg(sequential, {"-grayscale", "-dct", "int"}));
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Samplings, ProgressiveRestarts,
    testing::Values(ProgressiveGrid{"gray", 1, nullptr}, ProgressiveGrid{"444", 3, "1x1"},
                    ProgressiveGrid{"422", 3, "2x1"}, ProgressiveGrid{"440", 3, "1x2"},
                    ProgressiveGrid{"420", 3, "2x2"}),
    [](const testing::TestParamInfo<ProgressiveGrid>& i) { return std::string(i.param.name); });

// A progressive stream with restarts in which a restart marker of its first
// AC refinement scan is damaged (made a marker that is no restart) ends
// with a report, never with a page delivered as whole.
TEST_F(JpegReadPeer, ProgressiveRestartMissingEndsWithAReport) {
    std::vector<uint8_t> jpeg =
        cjpeg({"-progressive", "-restart", "1", "-sample", "2x2"}, dense_page(611, 397, 3));
    bool damaged = false;
    for (size_t i = 2; i + 12 < jpeg.size() && !damaged; ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA) {
            continue;
        }
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        const uint8_t* tail = &jpeg[i + 2 + length - 3]; // Ss, Se, Ah and Al
        if (tail[0] == 0 || (tail[2] >> 4) == 0) {
            continue;
        }
        for (size_t k = i + 2 + length, restarts = 0; k + 1 < jpeg.size(); ++k) {
            if (jpeg[k] == 0xFF && jpeg[k + 1] >= 0xD0 && jpeg[k + 1] <= 0xD7 && ++restarts == 2) {
                jpeg[k + 1] = 0xC8;
                damaged = true;
                break;
            }
        }
    }
    ASSERT_TRUE(damaged);
    const jpegread::Decoded ours = decode(jpeg);
    ASSERT_TRUE(ours.made);
    EXPECT_NE(ours.failure, 1);
}

// Run by the next test, once held to the portable kernels and once not:
// every peer fixture kind decoded whole through the reader node.
TEST_F(JpegReadPeer, WholeDecodeChild) {
    if (kv::test::portable_child_output().empty()) {
        GTEST_SKIP() << "run by PortableSwitchKeepsTheDecodedBytes";
    }
    std::string colour = page(203, 117, 3, 21), gray = page(130, 70, 1, 22);
    const std::vector<std::vector<uint8_t>> streams = {
        cjpeg({"-sample", "1x1", "-quality", "95"}, colour),
        cjpeg({"-sample", "2x2", "-quality", "50"}, colour),
        cjpeg({"-sample", "2x1", "-restart", "1"}, colour),
        cjpeg({"-quality", "75"}, gray),
        cjpeg({"-progressive", "-sample", "2x2"}, colour),
        cjpeg({"-progressive"}, gray),
        // Unit quantisers: the largest coefficients a page gives.
        cjpeg({"-quality", "100", "-sample", "1x1"}, page(64, 64, 3, 23)),
    };
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& jpeg : streams) {
        // The reader's lines, and the RGB lines the colour node takes from
        // the decoder.
        for (const jpegread::Decoded& ours : {decode(jpeg), jpegread::decode_to_rgb(jpeg)}) {
            ASSERT_TRUE(ours.made);
            ASSERT_EQ(ours.failure, 1);
            bytes.insert(bytes.end(), ours.pixels.begin(), ours.pixels.end());
        }
    }
    kv::test::write_portable_child_output(rst_jpeg_kernels().name, bytes);
}

TEST_F(JpegReadPeer, PortableSwitchKeepsTheDecodedBytes) {
    kv::test::expect_same_bytes_held_portable("JpegReadPeer.WholeDecodeChild");
}

// The colour node over the reader takes each line in RGB straight from the
// decoder's planes: byte for byte the reader's YCbCr lines through the
// table form of the conversion, for every way the decoder brings chroma to
// full size (replication across, down, both, and its general resampling),
// reduced sizes, restart and progressive data, and a stream cut short, whose
// warning and lines from no data come the same way; at full size within 1
// of djpeg without fancy up-sampling.
TEST_F(JpegReadPeer, ColourNodeTakesRgbStraightFromTheDecoder) {
    const std::string colour = page(203, 117, 3, 31);
    std::vector<uint8_t> cut = cjpeg({"-sample", "2x2"}, colour);
    cut.resize(cut.size() / 2);
    while (cut.back() == 0xFF) {
        cut.pop_back(); // not between a 0xFF and the byte it stuffs
    }
    cut.insert(cut.end(), {0xFF, 0xD9});
    struct Case {
        const char* name;
        std::vector<uint8_t> jpeg;
        int scale;
    };
    const Case cases[] = {
        {"4:4:4", cjpeg({"-sample", "1x1"}, colour), 1},
        {"4:2:2", cjpeg({"-sample", "2x1"}, colour), 1},
        {"4:2:0", cjpeg({"-sample", "2x2", "-quality", "50"}, colour), 1},
        {"4:4:0", cjpeg({"-sample", "1x2"}, colour), 1},
        {"4:1:1", cjpeg({"-sample", "4x1"}, colour), 1},
        {"4:2:0 with restarts", cjpeg({"-sample", "2x2", "-restart", "1"}, colour), 1},
        {"progressive 4:2:0", cjpeg({"-progressive", "-sample", "2x2"}, colour), 1},
        {"4:2:0 at 1/2", cjpeg({"-sample", "2x2"}, colour), 2},
        {"4:1:1 at 1/4", cjpeg({"-sample", "4x1"}, colour), 4},
        {"4:2:2 at 1/8", cjpeg({"-sample", "2x1"}, colour), 8},
        {"cut short", cut, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RstReadJPEG23Option option;
        option.scale_denominator = c.scale;
        const jpegread::Decoded ycc = decode(c.jpeg, &option);
        const jpegread::Decoded rgb = jpegread::decode_to_rgb(c.jpeg, &option);
        ASSERT_TRUE(ycc.made);
        ASSERT_TRUE(rgb.made);
        EXPECT_EQ(rgb.color_type, rst_color_type_rgb());
        EXPECT_EQ(rgb.failure, ycc.failure);
        EXPECT_EQ(rgb.warnings, ycc.warnings);
        EXPECT_EQ(rgb.warning_lines, ycc.warning_lines);
        std::vector<uint8_t> want(ycc.pixels.size());
        rst_ycbcr_interleaved_to_rgb_portable(ycc.pixels.data(), want.data(), want.size() / 3);
        EXPECT_TRUE(rgb.pixels == want);
        if (c.scale == 1 && std::string(c.name) != "cut short") {
            const int d = max_difference(rgb.pixels, djpeg(c.jpeg, {"-dct", "int", "-nosmooth"}));
            EXPECT_GE(d, 0);
            EXPECT_LE(d, std::string(c.name).rfind("progressive", 0) == 0 ? 3 : 1);
        }
    }
    EXPECT_EQ(decode(cut).warnings, std::vector<int>{3}) << "the cut stream warns";
}

TEST_F(JpegReadPeer, ScaledDecoding) {
    std::string colour = page(203, 117, 3, 9);
    int worst_y = 0, worst_rgb = 0;
    for (const char* sample : {"1x1", "2x2", "2x1", "4x1"}) {
        std::vector<uint8_t> jpeg = cjpeg({"-sample", sample}, colour);
        for (int s : {2, 4, 8}) {
            SCOPED_TRACE(std::string(sample) + " 1/" + std::to_string(s));
            jpegread::Decoded ours = decode_with(jpeg, s, false);
            ASSERT_TRUE(ours.made);
            ASSERT_EQ(ours.failure, 1);
            EXPECT_EQ(ours.width, (203 + s - 1) / s);
            EXPECT_EQ(ours.height, (117 + s - 1) / s);
            std::string frac = "1/" + std::to_string(s);
            int dy = max_difference(jpegread::channel0(ours.pixels),
                                    djpeg(jpeg, {"-grayscale", "-scale", frac}));
            EXPECT_GE(dy, 0);
            EXPECT_LE(dy, 1);
            int dc = max_difference(jpegread::ycbcr_to_rgb(ours.pixels),
                                    djpeg(jpeg, {"-scale", frac, "-nosmooth"}));
            EXPECT_GE(dc, 0);
            // 4:4:4 and 4:2:0 chroma come out at the reduced size straight
            // from their transforms. For 4:2:2 and 4:1:1 we average chroma
            // lines where libjpeg uses a smaller transform: both low-pass the
            // chroma, differently at sharp edges, so only the size is checked.
            if (std::string(sample) == "1x1" || std::string(sample) == "2x2") {
                EXPECT_LE(dc, 3);
            }
            std::printf("%s 1/%d: Y %d RGB %d\n", sample, s, dy, dc);
            worst_y = dy > worst_y ? dy : worst_y;
            worst_rgb = dc > worst_rgb ? dc : worst_rgb;
        }
    }
    std::printf("scaled: largest difference Y %d, RGB %d\n", worst_y, worst_rgb);
}

TEST_F(JpegReadPeer, ArithmeticCodingIsRefused) {
    std::vector<uint8_t> jpeg = cjpeg({"-arithmetic"}, page(16, 16, 3));
    jpegread::Decoded ours = decode(jpeg);
    EXPECT_FALSE(ours.made);
    EXPECT_EQ(ours.failure, -14);
}

// Where the entropy data of a stream begins: after its SOS segment.
size_t EntropyStart(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            return i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
        }
    }
    return 0;
}

// Streams without restarts cut in the middle of their entropy data and
// closed with EOI, as a transfer that broke off leaves them: the reader warns
// once, with 3, at the first line of the first MCU row the data does not
// reach, delivers every line of the page, and the lines before that row are
// djpeg's, which complains of the premature end too.
TEST_F(JpegReadPeer, CutStreamWarnsOnceAtTheFirstRowWithoutData) {
    struct Case {
        const char* name;
        int comps;
        std::vector<std::string> args;
    } cases[] = {
        {"gray", 1, {}},
        {"colour 4:2:0", 3, {"-sample", "2x2"}},
        {"colour 4:4:4", 3, {"-sample", "1x1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> jpeg = cjpeg(c.args, page(203, 150, c.comps, 4));
        const size_t start = EntropyStart(jpeg);
        ASSERT_GT(start, 0u);
        size_t cut = start + (jpeg.size() - 2 - start) / 2;
        while (jpeg[cut - 1] == 0xFF) {
            --cut; // not between a 0xFF and the byte it stuffs
        }
        jpeg.resize(cut);
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});

        jpegread::Decoded ours = decode(jpeg);
        ASSERT_TRUE(ours.made);
        EXPECT_EQ(ours.failure, 1);
        EXPECT_EQ(ours.lines, 150);
        ASSERT_EQ(ours.warnings, std::vector<int>{3});
        const int mcu_lines = c.args.empty() || c.args[1] == "1x1" ? 8 : 16;
        const int first_missing = ours.warning_lines[0];
        EXPECT_EQ(first_missing % mcu_lines, 0);
        EXPECT_GT(first_missing, 0);
        EXPECT_LT(first_missing, 150);

        std::string in = dir.file("cut" + std::to_string(counter++) + ".jpg");
        kv::test::write_bytes(in, jpeg);
        std::string out = in + ".pgm";
        kv::test::ToolResult r =
            kv::test::run_tool({"djpeg", "-grayscale", "-dct", "int", "-outfile", out, in});
        EXPECT_NE(r.err.find("premature end of data segment"), std::string::npos) << r.err;
        int w = 0, h = 0, n = 0;
        std::vector<uint8_t> theirs = jpegtest::read_pnm(out, &w, &h, &n);
        ASSERT_EQ(theirs.size(), size_t(203) * 150);
        std::vector<uint8_t> y = c.comps == 3 ? jpegread::channel0(ours.pixels) : ours.pixels;
        const size_t whole = size_t(first_missing) * 203;
        EXPECT_EQ(
            max_difference(std::vector<uint8_t>(y.begin(), y.begin() + long(whole)),
                           std::vector<uint8_t>(theirs.begin(), theirs.begin() + long(whole))),
            0);
    }
}

// A header of 65535 x 65535 over some 37 KB of data: cjpeg's 65500 x 48
// of one gray, whose 49128 blocks (all alike but the first) fill five rows
// of 8192 blocks and part of a sixth. The reader warns at line 40, the first
// line of the row the data does not reach, rather than deliver 4.3 G pixels
// silently.
TEST_F(JpegReadPeer, AHugeHeaderOverLittleDataWarnsAtTheFirstMissingRow) {
    const std::string flat = dir.file("flat.pgm");
    jpegtest::write_pnm(flat, 65500, 48, 1, std::vector<uint8_t>(size_t(65500) * 48, 90));
    std::vector<uint8_t> jpeg = cjpeg({}, flat);
    ASSERT_LT(jpeg.size(), 100000u);
    bool patched = false;
    for (size_t i = 2; i + 8 < jpeg.size() && !patched; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            for (size_t k = i + 5; k < i + 9; ++k) {
                jpeg[k] = 0xFF; // the frame's height and width
            }
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    jpegread::Decoded ours = decode(jpeg, nullptr, 48);
    ASSERT_TRUE(ours.made);
    EXPECT_EQ(ours.width, 65535);
    EXPECT_EQ(ours.height, 65535);
    EXPECT_EQ(ours.failure, 1);
    EXPECT_EQ(ours.lines, 48);
    EXPECT_EQ(ours.warnings, std::vector<int>{3});
    EXPECT_EQ(ours.warning_lines, std::vector<int>{40});
    std::printf("%zu bytes announcing 65535 x 65535: warned at line %d\n", jpeg.size(),
                ours.warning_lines.empty() ? -1 : ours.warning_lines[0]);
}

TEST_F(JpegReadPeer, LargePage) {
    std::vector<uint8_t> jpeg = cjpeg({"-sample", "2x2"}, page(2550, 3300, 3, 3));
    jpegread::Decoded ours = decode(jpeg);
    ASSERT_EQ(ours.failure, 1);
    EXPECT_EQ(
        max_difference(jpegread::channel0(ours.pixels), djpeg(jpeg, {"-grayscale", "-dct", "int"})),
        0);
}

} // namespace
