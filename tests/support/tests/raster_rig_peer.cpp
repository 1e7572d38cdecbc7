// The raster rig's files against netpbm's: a file read into a reader and
// written back from the node is the same file.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(RasterRig, CopyChainOfNetpbmFilesIsByteIdentical) {
    for (const char* tool : {"pbmmake", "pgmramp", "ppmpat", "cmp"}) {
        if (!kv::test::have_tool(tool)) {
            GTEST_SKIP() << tool << " is not installed (packages netpbm, diffutils)";
        }
    }
    kv::test::TempDir dir;
    // The 1-bit case has a width that is no multiple of 8: 37 pixels take 5 bytes a row and leave
    // 3 padding bits, which must come back as pbmmake wrote them.
    struct Case {
        std::vector<std::string> make;
        std::string name;
        int bits, samples;
    } cases[] = {{{"pbmmake", "-gray", "37", "11"}, "a.pbm", 1, 1},
                 {{"pgmramp", "-diag", "53", "17"}, "b.pgm", 8, 1},
                 {{"ppmpat", "-g2", "41", "13"}, "c.ppm", 8, 3}};
    for (const Case& c : cases) {
        auto made = kv::test::run_tool(c.make);
        ASSERT_TRUE(made.ok()) << made.err;
        const std::string in = dir.file(c.name), out = dir.file("copy-" + c.name);
        kv::test::write_text(in, made.out);
        kv::test::Raster raster = kv::test::read_pnm(in);
        // Depth and sample count are checked on their own, since a header misread on the way in
        // and written back in the same wrong way could still give an identical copy.
        EXPECT_EQ(raster.header.bits, c.bits);
        EXPECT_EQ(raster.header.samples, c.samples);
        kv::test::save_pnm(kv::test::raster_reader(raster), out);
        // cmp looks at the header bytes too, so the copy has to spell its header as netpbm does.
        auto same = kv::test::run_tool({"cmp", in, out});
        EXPECT_TRUE(same.ok()) << c.name << ": " << same.out << same.err;
    }
}

} // namespace
