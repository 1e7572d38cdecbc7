// The JPEG reader against libjpeg-turbo's cjpeg, jpegtran and djpeg: pages
// made at run time, decoded by us and by djpeg, compared sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <ostream>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"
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
        last_djpeg_err = r.err;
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
    std::string last_djpeg_err; // what the last djpeg run wrote to stderr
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

// ---- Streams as other programs write them ---------------------------------------

// The stream without its segments of one marker before the first scan.
std::vector<uint8_t> Without(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    const size_t first_scan = jpegread::scans(jpeg).at(0).marker;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t p = 2;
    while (p < first_scan) {
        const size_t end = p + 2 + (size_t(jpeg[p + 2]) << 8 | jpeg[p + 3]);
        if (jpeg[p + 1] != marker) {
            out.insert(out.end(), jpeg.begin() + long(p), jpeg.begin() + long(end));
        }
        p = end;
    }
    out.insert(out.end(), jpeg.begin() + long(p), jpeg.end());
    return out;
}

// The colour type the header readers (the probe's) give a stream.
const RstColorType* HeaderColorType(const std::vector<uint8_t>& jpeg) {
    ByteArrayInputStorage storage(jpeg.data(), int(jpeg.size()));
    std::unique_ptr<RstReadJPEGHeader> h(RstReadJPEG::private_header(&storage));
    return h ? h->header().color_type : nullptr;
}

// A segment's payload that holds marker bytes.
struct Payload {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Payload> MarkerPayloads(const std::vector<uint8_t>& small_jpeg) {
    return {
        {"EOI", {'x', 0xFF, 0xD9, 'y'}},
        {"DNL of 16", {0xFF, 0xDC, 0x00, 0x04, 0x00, 0x10}},
        {"RST0 and RST5", {0xFF, 0xD0, 0x12, 0xFF, 0xD5}},
        {"SOS", {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}},
        {"a whole JPEG stream", small_jpeg},
    };
}

// RGB-coded streams (cjpeg -rgb: identifiers R, G, B and Adobe's transform
// 0) read as RGB, as djpeg reads them: with the Adobe segment, without it
// (the identifiers tell), and with it over identifiers 1, 2, 3; at several
// samplings and sizes, baseline and progressive, in colour (the samples as
// they are, the colour node leaving them so) and luminance only (the
// luminance of the RGB samples, as djpeg -grayscale gives it). Beside them
// the streams that stay YCbCr: JFIF over identifiers R, G, B, Adobe's
// transform 1, identifiers 1, 2, 3 without either segment.
TEST_F(JpegReadPeer, RgbCodedStreamsReadAsDjpegReadsThem) {
    const Sized sizes[] = {{1, 1}, {7, 9}, {17, 33}, {96, 80}};
    const char* const samplings[] = {"1x1", "2x2", "2x1", "1x2"};
    int worst = 0, worst_luma = 0, streams = 0;
    for (const Sized& size : sizes) {
        const std::string in = page(size.w, size.h, 3, 41);
        for (const char* sample : samplings) {
            for (bool progressive : {false, true}) {
                std::vector<std::string> args{"-rgb", "-sample", sample};
                if (progressive) {
                    args.push_back("-progressive");
                }
                const std::vector<uint8_t> adobe = cjpeg(args, in);
                const struct {
                    const char* how;
                    std::vector<uint8_t> jpeg;
                } made[] = {
                    {"Adobe transform 0", adobe},
                    {"identifiers R, G, B", Without(adobe, 0xEE)},
                    {"Adobe transform 0 over 1, 2, 3", jpegread::with_ids(adobe, {1, 2, 3})},
                };
                // djpeg smooths the blocks of progressive input; its decode
                // of the same coefficients in sequential form is the one to
                // compare with.
                const std::vector<uint8_t> reference =
                    progressive ? jpegtran({"-optimize"}, adobe) : adobe;
                const std::vector<uint8_t> rgb = djpeg(reference, {"-dct", "int", "-nosmooth"});
                const std::vector<uint8_t> gray =
                    djpeg(reference, {"-grayscale", "-dct", "int", "-nosmooth"});
                const int tolerance = progressive ? 2 : 0;
                for (const auto& m : made) {
                    SCOPED_TRACE(std::string(m.how) + " -sample " + sample +
                                 (progressive ? " progressive " : " ") + std::to_string(size.w) +
                                 "x" + std::to_string(size.h));
                    EXPECT_EQ(djpeg(m.jpeg, {"-dct", "int", "-nosmooth"}).size(), rgb.size());
                    EXPECT_EQ(last_djpeg_err, "");
                    const jpegread::Decoded ours = decode(m.jpeg);
                    ASSERT_TRUE(ours.made);
                    ASSERT_EQ(ours.failure, 1);
                    EXPECT_EQ(ours.color_type, rst_color_type_rgb());
                    EXPECT_EQ(HeaderColorType(m.jpeg), rst_color_type_rgb());
                    EXPECT_EQ(ours.samples, 3);
                    const int d = max_difference(ours.pixels, rgb);
                    EXPECT_GE(d, 0);
                    EXPECT_LE(d, tolerance);
                    worst = std::max(worst, d);
                    const jpegread::Decoded through = jpegread::decode_to_rgb(m.jpeg);
                    EXPECT_EQ(through.failure, 1);
                    EXPECT_TRUE(through.pixels == ours.pixels) << "the colour node changed them";
                    const jpegread::Decoded luma = decode_with(m.jpeg, 1, true);
                    ASSERT_EQ(luma.failure, 1);
                    EXPECT_EQ(luma.samples, 1);
                    EXPECT_EQ(luma.color_type, rst_color_type_gray());
                    const int dl = max_difference(luma.pixels, gray);
                    EXPECT_GE(dl, 0);
                    EXPECT_LE(dl, tolerance);
                    worst_luma = std::max(worst_luma, dl);
                    ++streams;
                }
            }
        }
    }
    // The streams that stay YCbCr read as before.
    const std::string in = page(61, 47, 3, 42);
    const std::vector<uint8_t> jfif = cjpeg({"-sample", "2x2"}, in);
    const std::vector<uint8_t> bare = Without(jfif, 0xE0);
    // The header readers say YCbCr for JFIF, and leave the others unknown,
    // as before.
    const struct {
        const char* how;
        std::vector<uint8_t> jpeg;
        const RstColorType* header;
    } ycc[] = {
        {"JFIF over R, G, B", jpegread::with_ids(jfif, {'R', 'G', 'B'}), rst_color_type_ycbcr()},
        {"JFIF and Adobe transform 0", jpegread::insert(jfif, 2 + 18, jpegread::adobe(0)),
         rst_color_type_ycbcr()},
        {"Adobe transform 1 over R, G, B",
         jpegread::insert(jpegread::with_ids(bare, {'R', 'G', 'B'}), 2, jpegread::adobe(1)),
         nullptr},
        {"identifiers 1, 2, 3 alone", bare, nullptr},
    };
    ASSERT_EQ(jfif[2 + 1], 0xE0);
    ASSERT_EQ((size_t(jfif[4]) << 8 | jfif[5]) + 2, 18u);
    const jpegread::Decoded want = decode(jfif);
    const jpegread::Decoded want_luma = decode_with(jfif, 1, true);
    ASSERT_EQ(want.failure, 1);
    ASSERT_EQ(want_luma.failure, 1);
    for (const auto& m : ycc) {
        SCOPED_TRACE(m.how);
        const std::vector<uint8_t> theirs = djpeg(m.jpeg, {"-dct", "int", "-nosmooth"});
        const jpegread::Decoded ours = decode(m.jpeg);
        ASSERT_EQ(ours.failure, 1);
        EXPECT_EQ(ours.color_type, rst_color_type_ycbcr());
        EXPECT_EQ(HeaderColorType(m.jpeg), m.header);
        EXPECT_TRUE(ours.pixels == want.pixels);
        const int d = max_difference(jpegread::ycbcr_to_rgb(ours.pixels), theirs);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 1);
        EXPECT_TRUE(decode_with(m.jpeg, 1, true).pixels == want_luma.pixels);
    }
    std::printf("%d RGB-coded streams: largest difference %d, luminance %d\n", streams, worst,
                worst_luma);
}

// Progressive streams with COM and APPn segments whose data hold marker
// bytes (EOI, DNL, restarts, SOS, a whole JPEG stream such as a thumbnail),
// before the first scan, between the first two scans and before the last:
// each decodes to the samples of the stream without them, within the
// progressive tolerances of djpeg (whose decode of the same stream is as
// its decode of the stream without them).
TEST_F(JpegReadPeer, SegmentsHoldingMarkerBytesArePassedOverByTheirLengths) {
    const std::vector<uint8_t> thumbnail = cjpeg({}, page(8, 8, 3, 43));
    const struct {
        const char* name;
        std::vector<uint8_t> jpeg;
        int comps;
    } streams[] = {
        {"4:2:0", cjpeg({"-progressive", "-sample", "2x2"}, dense_page(97, 61, 3)), 3},
        {"4:4:4 with restarts",
         cjpeg({"-progressive", "-sample", "1x1", "-restart", "1"}, dense_page(40, 33, 3)), 3},
        {"gray", cjpeg({"-progressive"}, dense_page(50, 33, 1)), 1},
    };
    const uint8_t kinds[] = {0xFE, 0xE1, 0xE2, 0xED, 0xEF};
    int worst = 0, cases = 0;
    for (const auto& st : streams) {
        const std::vector<jpegread::Scan> scans = jpegread::scans(st.jpeg);
        ASSERT_GE(scans.size(), 3u);
        const jpegread::Decoded want = decode(st.jpeg);
        ASSERT_EQ(want.failure, 1);
        const std::vector<uint8_t> want_luma = decode_with(st.jpeg, 1, true).pixels;
        const std::vector<uint8_t> sequential = jpegtran({"-optimize"}, st.jpeg);
        const std::vector<uint8_t> theirs = djpeg(sequential, {"-grayscale", "-dct", "int"});
        const std::vector<uint8_t> theirs_direct = djpeg(st.jpeg, {});
        const size_t places[] = {scans[0].marker, scans[1].marker, scans.back().marker};
        for (const Payload& payload : MarkerPayloads(thumbnail)) {
            for (uint8_t kind : kinds) {
                for (size_t place = 0; place < 3; ++place) {
                    SCOPED_TRACE(std::string(st.name) + ", " + payload.name + " in marker " +
                                 std::to_string(kind) + " before scan " +
                                 std::to_string(place == 2 ? scans.size() - 1 : place));
                    const std::vector<uint8_t> jpeg = jpegread::insert(
                        st.jpeg, places[place], jpegread::segment(kind, payload.bytes));
                    EXPECT_TRUE(djpeg(jpeg, {}) == theirs_direct) << "djpeg reads it otherwise";
                    EXPECT_EQ(last_djpeg_err, "");
                    const jpegread::Decoded ours = decode(jpeg);
                    ASSERT_TRUE(ours.made);
                    EXPECT_EQ(ours.failure, 1);
                    EXPECT_TRUE(ours.warnings.empty());
                    EXPECT_TRUE(ours.pixels == want.pixels);
                    const std::vector<uint8_t> y =
                        st.comps == 3 ? jpegread::channel0(ours.pixels) : ours.pixels;
                    const int d = max_difference(y, theirs);
                    EXPECT_GE(d, 0);
                    EXPECT_LE(d, 2);
                    worst = std::max(worst, d);
                    if (st.comps == 3 && kind == 0xFE) {
                        EXPECT_TRUE(decode_with(jpeg, 1, true).pixels == want_luma);
                    }
                    ++cases;
                }
            }
        }
    }
    std::printf("%d streams with segments holding markers: largest difference %d\n", cases, worst);
}

// Progressive streams with a comment holding an EOI and a DQT between two
// scans, cut at every byte from the end of the first scan to past the next
// scan's header and at a few places after it: djpeg warns of each, and ours
// never reads one as a whole stream; it fails or warns, as cut streams do.
TEST_F(JpegReadPeer, StreamsCutAmongTheSegmentsBetweenScansAreNeverReadAsWhole) {
    const struct {
        const char* name;
        std::vector<uint8_t> jpeg;
    } streams[] = {
        {"4:2:0", cjpeg({"-progressive", "-sample", "2x2"}, dense_page(45, 37, 3))},
        {"4:4:4 with restarts",
         cjpeg({"-progressive", "-sample", "1x1", "-restart", "1"}, dense_page(30, 21, 3))},
        {"gray", cjpeg({"-progressive"}, dense_page(33, 20, 1))},
    };
    int refused = 0, warned = 0;
    for (const auto& st : streams) {
        const std::vector<jpegread::Scan> scans = jpegread::scans(st.jpeg);
        ASSERT_GE(scans.size(), 3u);
        // The stream's own first table, defined again between the scans.
        const std::vector<jpegread::Segment> parts = jpegread::split(st.jpeg);
        const int dqt = jpegread::find(parts, 0xDB);
        ASSERT_GE(dqt, 0);
        std::vector<uint8_t> between = jpegread::segment(0xFE, {'x', 0xFF, 0xD9, 'y'});
        const std::vector<uint8_t> table = jpegread::join({parts[size_t(dqt)]});
        between.insert(between.end(), table.begin() + 2, table.end() - 2); // no SOI, no EOI
        const size_t at = scans[1].marker;
        const std::vector<uint8_t> jpeg = jpegread::insert(st.jpeg, at, between);
        const jpegread::Decoded whole = decode(jpeg);
        ASSERT_EQ(whole.failure, 1) << st.name;
        ASSERT_TRUE(whole.warnings.empty()) << st.name;
        std::vector<size_t> cuts;
        for (size_t c = scans[0].end - 2; c < at + between.size() + 16; ++c) {
            cuts.push_back(c);
        }
        for (size_t c = at + between.size() + 16; c < jpeg.size() - 2; c += 97) {
            cuts.push_back(c);
        }
        for (size_t cut : cuts) {
            SCOPED_TRACE(std::string(st.name) + ", cut at " + std::to_string(cut) + " of " +
                         std::to_string(jpeg.size()));
            const std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + long(cut));
            // djpeg ends with 2 where it warned, 1 where it gave up.
            const std::string in = dir.file("cut.jpg");
            kv::test::write_bytes(in, part);
            const kv::test::ToolResult theirs =
                kv::test::run_tool({"djpeg", "-pnm", "-outfile", in + ".pnm", in});
            ASSERT_TRUE(theirs.started && !theirs.timed_out);
            EXPECT_NE(theirs.exit_code, 0) << "djpeg takes it for whole";
            const jpegread::Decoded ours = decode(part);
            ASSERT_TRUE(ours.made);
            EXPECT_TRUE(ours.failure != 1 || !ours.warnings.empty()) << "read as whole";
            refused += ours.failure != 1;
            warned += ours.failure == 1 && !ours.warnings.empty();
        }
    }
    std::printf("cut streams: %d refused, %d read with a warning\n", refused, warned);
}

// Frames of height 0 whose first scan ends with a DNL segment (T.81 B.2.5),
// baseline and progressive, with restarts, with COM and APPn segments
// holding marker bytes (a DNL of 16 lines among them) before the first scan
// and between scans: the height is the DNL's, and every line is the line of
// the same stream with its height in the frame, within djpeg's tolerances
// of that stream (djpeg reads no DNL).
TEST_F(JpegReadPeer, DnlHeightIsFoundPastSegmentsHoldingMarkerBytes) {
    const std::vector<uint8_t> thumbnail = cjpeg({}, page(8, 8, 1, 44));
    const struct {
        const char* name;
        std::vector<uint8_t> jpeg;
        int comps;
        bool progressive;
    } streams[] = {
        {"baseline 4:2:0", cjpeg({"-sample", "2x2"}, page(37, 48, 3, 45)), 3, false},
        {"baseline gray with restarts", cjpeg({"-restart", "1"}, page(30, 48, 1, 46)), 1, false},
        {"progressive 4:2:2", cjpeg({"-progressive", "-sample", "2x1"}, dense_page(45, 48, 3)), 3,
         true},
    };
    int cases = 0;
    for (const auto& st : streams) {
        const jpegread::Decoded want = decode(st.jpeg);
        ASSERT_EQ(want.failure, 1);
        ASSERT_EQ(want.height, 48);
        const std::vector<uint8_t> reference =
            st.progressive ? jpegtran({"-optimize"}, st.jpeg) : st.jpeg;
        const std::vector<uint8_t> theirs = djpeg(reference, {"-grayscale", "-dct", "int"});
        // Height 0, and the DNL right after the first scan's data.
        std::vector<uint8_t> dnl = st.jpeg;
        const size_t f = jpegread::frame_at(dnl);
        dnl[f + 5] = dnl[f + 6] = 0;
        dnl =
            jpegread::insert(dnl, jpegread::scans(dnl)[0].end, {0xFF, 0xDC, 0x00, 0x04, 0x00, 48});
        const std::vector<jpegread::Scan> scans = jpegread::scans(dnl);
        std::vector<std::pair<std::string, size_t>> places = {
            {"before the first scan", scans[0].marker}};
        if (st.progressive) {
            places.push_back({"between scans", scans[1].marker});
        }
        std::vector<std::pair<std::string, std::vector<uint8_t>>> variants = {{"alone", dnl}};
        for (const Payload& payload : MarkerPayloads(thumbnail)) {
            for (const auto& place : places) {
                for (uint8_t kind : {uint8_t(0xFE), uint8_t(0xE2)}) {
                    variants.push_back({std::string(payload.name) + " in marker " +
                                            std::to_string(kind) + " " + place.first,
                                        jpegread::insert(dnl, place.second,
                                                         jpegread::segment(kind, payload.bytes))});
                }
            }
        }
        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(st.name) + ", " + v.first);
            const jpegread::Decoded ours = decode(v.second);
            ASSERT_TRUE(ours.made);
            ASSERT_EQ(ours.failure, 1);
            EXPECT_EQ(ours.height, 48);
            EXPECT_EQ(ours.lines, 48);
            EXPECT_TRUE(ours.pixels == want.pixels);
            const std::vector<uint8_t> y =
                st.comps == 3 ? jpegread::channel0(ours.pixels) : ours.pixels;
            const int d = max_difference(y, theirs);
            EXPECT_GE(d, 0);
            EXPECT_LE(d, st.progressive ? 2 : 0);
            ++cases;
        }
        // A DNL segment anywhere but after the first scan gives no height.
        std::vector<uint8_t> misplaced = st.jpeg;
        misplaced[f + 5] = misplaced[f + 6] = 0;
        misplaced = jpegread::insert(misplaced, jpegread::scans(misplaced)[0].marker,
                                     {0xFF, 0xDC, 0x00, 0x04, 0x00, 48});
        SCOPED_TRACE(std::string(st.name) + ", DNL before the first scan");
        const jpegread::Decoded refused = decode(misplaced);
        EXPECT_FALSE(refused.made && refused.failure == 1);
    }
    std::printf("%d streams of height 0 with DNL\n", cases);
}

// A progressive stream whose chroma scans come after the luminance's, with
// a DQT segment between scans that defines the chroma table anew just
// before the chroma's first scan (the table before it is another), or
// defines it there for the first time, and segments that redefine both
// tables after each one's first scan: each component is dequantised with
// the table in force at the start of its first scan, as libjpeg latches it,
// so the stream decodes as the one with the right tables from the start,
// and as djpeg decodes it. A table that no segment defines is refused.
TEST_F(JpegReadPeer, DqtBetweenScansTakesEffectAtAComponentsFirstScan) {
    const std::string script = dir.file("late-chroma.scans");
    kv::test::write_text(script, "0: 0-0, 0, 0;\n0: 1-63, 0, 0;\n1: 0-0, 0, 0;\n2: 0-0, 0, 0;\n"
                                 "1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n");
    for (const char* sample : {"2x2", "1x1"}) {
        SCOPED_TRACE(sample);
        const std::vector<uint8_t> base =
            cjpeg({"-sample", sample, "-quality", "60"}, dense_page(83, 57, 3));
        const std::vector<uint8_t> jpeg = jpegtran({"-scans", script}, base);
        const std::vector<jpegread::Scan> scans = jpegread::scans(jpeg);
        ASSERT_EQ(scans.size(), 6u);
        // Where table 1 (the chroma's) stands in the stream's DQT segments.
        size_t table1 = 0;
        for (size_t p = 2; p < scans[0].marker;) {
            const size_t end = p + 2 + (size_t(jpeg[p + 2]) << 8 | jpeg[p + 3]);
            for (size_t t = p + 4; jpeg[p + 1] == 0xDB && t < end; t += 65) {
                table1 = jpeg[t] == 1 ? t : table1;
            }
            p = end;
        }
        ASSERT_GT(table1, 0u);
        std::vector<uint8_t> real(jpeg.begin() + long(table1), jpeg.begin() + long(table1) + 65);
        std::vector<uint8_t> coarse = real, coarse0 = real;
        for (size_t k = 1; k < 65; ++k) {
            coarse[k] = uint8_t(std::min(255, coarse[k] * 3 + 7));
        }
        coarse0[0] = 0;
        std::vector<uint8_t> wrong_first = jpeg;
        std::copy(coarse.begin(), coarse.end(), wrong_first.begin() + long(table1));
        // Table 1 right before the chroma's first scan (scan 2); afterwards
        // both tables redefined, which no component may take.
        std::vector<uint8_t> late =
            jpegread::insert(wrong_first, scans.back().marker, jpegread::segment(0xDB, coarse0));
        late = jpegread::insert(late, scans.back().marker, jpegread::segment(0xDB, coarse));
        late = jpegread::insert(late, scans[2].marker, jpegread::segment(0xDB, real));
        // Table 1 defined only between scans, before the chroma's first.
        std::vector<uint8_t> undefined = jpeg;
        const size_t dqt1 = table1 - 4;
        ASSERT_EQ(undefined[dqt1 + 1], 0xDB);
        ASSERT_EQ(size_t(undefined[dqt1 + 2]) << 8 | undefined[dqt1 + 3], 67u)
            << "table 1 in a segment of its own";
        undefined.erase(undefined.begin() + long(dqt1), undefined.begin() + long(dqt1) + 69);
        undefined = jpegread::insert(undefined, jpegread::scans(undefined)[2].marker,
                                     jpegread::segment(0xDB, real));
        const jpegread::Decoded want = decode(jpeg);
        ASSERT_EQ(want.failure, 1);
        const std::vector<uint8_t> theirs = djpeg(jpeg, {"-dct", "int", "-nosmooth"});
        const std::vector<uint8_t> sequential = jpegtran({"-optimize"}, jpeg);
        const std::vector<uint8_t> sequential_rgb = djpeg(sequential, {"-dct", "int", "-nosmooth"});
        for (const auto& edited : {late, undefined}) {
            EXPECT_TRUE(djpeg(edited, {"-dct", "int", "-nosmooth"}) == theirs)
                << "djpeg latches the tables otherwise";
            EXPECT_EQ(last_djpeg_err, "");
            const jpegread::Decoded ours = decode(edited);
            ASSERT_EQ(ours.failure, 1);
            EXPECT_TRUE(ours.pixels == want.pixels);
            const int d = max_difference(jpegread::ycbcr_to_rgb(ours.pixels), sequential_rgb);
            EXPECT_GE(d, 0);
            EXPECT_LE(d, 3);
            EXPECT_TRUE(decode_with(edited, 1, true).pixels == decode_with(jpeg, 1, true).pixels);
        }
        // A table that no segment defines stays refused.
        std::vector<uint8_t> never = jpeg;
        never.erase(never.begin() + long(dqt1), never.begin() + long(dqt1) + 69);
        EXPECT_NE(decode(never).failure, 1);
    }
}

} // namespace
