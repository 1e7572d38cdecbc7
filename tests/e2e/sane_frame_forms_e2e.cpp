// Every form in which SANE's real test backend can deliver a page, each
// read by the push-scan program in each of the backend's ways of being read:
// blocking, non-blocking without a select descriptor, a select descriptor
// with blocking reads, and non-blocking reads with a select descriptor (the
// backend offering sane_set_io_mode and sane_get_select_fd, as the SANE
// standard allows and many real backends do). The forms: one RGB or gray
// frame, three frames of one colour each (in RGB and in GBR order), lines
// padded past their pixels, a hand scanner's frame of unknown length,
// parameters that are only right once the scan has started, and reads that
// come slowly and in small pieces. Every saved page equals scanimage's of
// the same scan, pixel for pixel.
//
// Where the backend is read non-blocking through its descriptor, every
// scanner here sends its first bytes a little after the scan starts (a read
// delay), as a real one does: the first read then finds nothing yet, which
// the test backend reports in its own way (a length of -1 after it has
// ended the frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scanimage_page.h"
#include "tests/support/scanimage_raster.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
// Small pages, so that the whole table runs in seconds: A5 (paper size 1)
// at 75 dpi (the least the settings offer), from the glass.
constexpr int kDpi = 75;

// How the backend is read.
struct Io {
    const char* name;
    std::vector<std::string> conf;
};

// The first bytes of a frame come this long after its start when the backend
// is read through its descriptor (test.conf takes microseconds).
constexpr const char* kFirstBytesLater = "read-delay-duration 30000";

const std::vector<Io>& IoModes() {
    static const std::vector<Io> modes = {
        {"blocking", {}},
        {"non-blocking without a select descriptor", {"non-blocking true"}},
        {"a select descriptor with blocking reads", {"select-fd true"}},
        {"non-blocking with a select descriptor",
         {"non-blocking true", "select-fd true", "read-delay true", kFirstBytesLater}},
    };
    return modes;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : "; ") + l;
    return out;
}

// One press of the glass's page with the backend configured by `form` and
// read as `io` says, against scanimage's page of the same configuration.
void PressEqualsScanimage(const std::vector<std::string>& form, const Io& io, bool colour) {
    std::vector<std::string> conf = {"test-picture \"Color pattern\""};
    conf.insert(conf.end(), form.begin(), form.end());
    // A form's own read delay stands.
    for (const std::string& line : io.conf) {
        const bool delay = line.rfind("read-delay", 0) == 0;
        bool formHasDelay = false;
        for (const std::string& f : form)
            formHasDelay = formHasDelay || f.rfind("read-delay", 0) == 0;
        if (!(delay && formHasDelay))
            conf.push_back(line);
    }
    SCOPED_TRACE(std::string(colour ? "colour" : "gray") + ", " + io.name +
                 " (test.conf: " + Joined(conf) + ")");
    PushScanSandbox box;
    box.UseSaneTestScanner(conf);
    box.WriteSettings(0, colour ? 0 : 1, kDpi, kv::e2e::kPaperA5, box.scans());
    RunResult r = box.Press(kBmp);
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty())
        << "message " << (box.Messages().empty() ? 0 : box.Messages()[0]) << "; " << r.stderr_text;
    const std::string saved = box.OnlySavedFile();
    ASSERT_FALSE(saved.empty()) << "no page saved; " << r.stderr_text;

    const std::string pnm = box.dir() + "/scanimage.pnm";
    kv::test::ScanimageRaster theirs;
    ASSERT_EQ(kv::test::scan_raster(
                  kv::e2e::A5Page(box.dir() + "/sane", "Flatbed", colour ? "Color" : "Gray", kDpi),
                  pnm, &theirs),
              "");
    ASSERT_EQ(theirs.samples, colour ? 3 : 1);

    const kv::test::PillowPage ours = kv::test::pillow_read(saved);
    ASSERT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(ours.mode, colour ? "RGB" : "L");
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    EXPECT_EQ(ours.x_dpi, kDpi);
    EXPECT_TRUE(ours.bytes == theirs.pixels) << "the saved page differs from scanimage's";
}

// The form in every way of reading, in colour and, where the form has one,
// in gray.
void EveryWayOfReading(const std::vector<std::string>& form, bool gray_too) {
    for (const Io& io : IoModes()) {
        PressEqualsScanimage(form, io, true);
        if (gray_too)
            PressEqualsScanimage(form, io, false);
    }
}

#define REQUIRE_SCANIMAGE_AND_PILLOW()                                                             \
    REQUIRE_TOOLS("scanimage", "python3");                                                         \
    if (!kv::test::have_python_modules({"PIL"}))                                                   \
    GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs python3-pil)"

TEST(SaneFrameFormsE2E, OneFramePagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    EveryWayOfReading({}, true);
}

TEST(SaneFrameFormsE2E, FuzzyParametersPagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    // Parameters asked before the start are off by a random factor; those
    // of the started frame are right.
    EveryWayOfReading({"fuzzy-parameters true"}, true);
}

TEST(SaneFrameFormsE2E, ThreePassPagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    for (const char* order : {"RGB", "GBR"})
        EveryWayOfReading({"three-pass true", std::string("three-pass-order ") + order}, false);
}

TEST(SaneFrameFormsE2E, PaddedLinesPagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    // sane_padded_lines_e2e.cpp holds these for blocking reads at 100 dpi
    // on a Letter page; here every way of reading.
    EveryWayOfReading({"ppl-loss 3"}, true);
}

TEST(SaneFrameFormsE2E, HandScannerPagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    // The frame's length is unknown (-1 lines) until it ends.
    EveryWayOfReading({"hand-scanner true"}, true);
}

TEST(SaneFrameFormsE2E, DelayedSmallReadsPagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    // Every read waits a little and gives at most 4 KiB.
    EveryWayOfReading(
        {"read-delay true", "read-delay-duration 2000", "read-limit true", "read-limit-size 4096"},
        true);
}

TEST(SaneFrameFormsE2E, ThreePassFuzzyPaddedPagesEqualScanimages) {
    REQUIRE_SCANIMAGE_AND_PILLOW();
    // Several forms at once: three colour frames of padded lines whose
    // parameters are only right once each has started.
    EveryWayOfReading(
        {"three-pass true", "three-pass-order GBR", "ppl-loss 5", "fuzzy-parameters true"}, false);
}

} // namespace
