// The SANE source against SANE's own test backend, checked with scanimage.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/twain/dib.h"
#include "pushscan/capabilities.h"
#include "pushscan/twain_session.h"
#include "tests/support/files.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"
#include "tests/support/sane_peer_env.h"
#include "tests/support/sane_test_scanner.h"
#include "twain_scripted_support.h"

using namespace twain_test;

namespace {

// The session selects its source by this exact product name.
constexpr const char* kProduct = "ZT Pelvorant M5570 QD Scanner";

using kv::test::Pnm;

bool HaveTool(const char* tool) {
    return kv::test::have_tool(tool);
}

// Runs scanimage as a SANE peer, its standard output into a file; true when
// it succeeded.
bool ScanimageToFile(const std::vector<std::string>& args, const std::string& out) {
    kv::test::ToolOptions options;
    options.env = kv::test::sane_peer_env();
    const kv::test::ToolResult r = kv::test::run_tool(args, options);
    // The output is written even when the tool failed; the return value alone says whether it can
    // be used.
    kv::test::write_bytes(out, std::vector<uint8_t>(r.out.begin(), r.out.end()));
    return r.ok();
}

bool ReadPnmFile(const std::string& path, Pnm* out) {
    return kv::test::parse_pnm(kv::test::read_bytes(path), *out);
}

// Runs the same scan twice, once through the TWAIN session and once through scanimage, so that the
// two pages can be compared. A test calls Configure first, because both sides have to see the same
// test picture, then Open, and reads the received pages from owner after Pump.
class SaneSource : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("scanimage"))
            GTEST_SKIP() << "scanimage (sane-utils) is not installed";
    }
    // SANE's test backend only, with the picture and extra test.conf lines.
    void Configure(const std::string& picture, const std::string& extra = "") {
        // The picture name is written inside quotation marks because names such as Color pattern
        // contain a space.
        std::vector<std::string> conf = {"test-picture \"" + picture + "\""};
        if (!extra.empty())
            conf.push_back(extra);
        kv::test::configure_sane_test_scanner(conf);
    }
    Pnm Scanimage(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"scanimage", "-d", "test:0", "--format=pnm"};
        args.insert(args.end(), options.begin(), options.end());
        // The function returns a value, so it can only use EXPECT. After a failure the test goes
        // on with whatever was parsed, and its check of kind is what stops it.
        EXPECT_TRUE(ScanimageToFile(args, folder_.File("peer.pnm")));
        Pnm p;
        EXPECT_TRUE(ReadPnmFile(folder_.File("peer.pnm"), &p));
        return p;
    }
    void Open() {
        // The owner is registered before the source is opened, so no event of the session is
        // missed. A failed ASSERT below leaves only this helper, not the test that called it.
        session.SetEvents(&owner);
        ASSERT_TRUE(session.OpenDSM(&window));
        ASSERT_TRUE(session.SelectSourceByName(kProduct));
        ASSERT_TRUE(session.OpenDS());
    }

    TempFolder folder_;
    kv::twain::QueueWindow window;
    RecordingOwner owner;
    // Declared last and therefore destroyed first, while the window and the owner it was given
    // pointers to still exist.
    CTwainSession session;
};

MenuSettings Glass(uint32_t colorMode, uint32_t dpi, uint32_t paper) {
    // The scan type stays 0, which is the glass and a count of one page.
    MenuSettings s{};
    s.ColorMode = colorMode;
    s.Resolution = dpi;
    s.PaperSize = paper;
    return s;
}

kv::twain::BitmapInfoHeader Header(const ReceivedPage& p) {
    kv::twain::BitmapInfoHeader h{};
    // A page shorter than the header gives a header of zeros, so the checks on it fail instead of
    // reading past the end. Copying also avoids relying on the alignment of the page's bytes.
    if (p.dib.size() >= sizeof h)
        std::memcpy(&h, p.dib.data(), sizeof h);
    return h;
}

TEST_F(SaneSource, GrayFlatbedPageMatchesScanimage) {
    Configure("Color pattern");
    Open();
    MenuSettings s = Glass(1, 150, 1); // 8-bit grey, A5
    // The source does not say whether its feeder is loaded, which counts as empty, so the page
    // comes from the glass.
    ASSERT_TRUE(NegotiateCapabilities(session, s, TransferCountForScanType(s.ScanType)));
    Pump(window, session);
    ASSERT_EQ(owner.pages.size(), 1u);
    EXPECT_EQ(owner.transfersDone, 1);

    // Paper size 1 is A5, so the peer is given 148 by 210 mm from the top left corner. Any other
    // window would differ in size before a pixel is compared.
    Pnm peer = Scanimage({"--mode", "Gray", "--depth", "8", "--resolution", "150", "-l", "0", "-t",
                          "0", "-x", "148", "-y", "210"});
    ASSERT_EQ(peer.kind, '5');
    const ReceivedPage& page = owner.pages[0];
    kv::twain::BitmapInfoHeader h = Header(page);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biWidth, peer.width);
    EXPECT_EQ(h.biHeight, peer.height);
    // 150 dpi divided by 0.0254 is 5905.5, rounded up to 5906.
    EXPECT_EQ(h.biXPelsPerMeter, 5906);
    EXPECT_EQ(page.info.ImageWidth, peer.width);
    EXPECT_EQ(page.info.ImageLength, peer.height);
    // DIB rows are padded to a multiple of four bytes: a row of 874 gray pixels takes 876.
    const size_t stride = kv::twain::DibStride(peer.width, 8);
    // The 40-byte header is followed by 256 palette entries of four bytes, 1024 in all, and then
    // the rows.
    ASSERT_EQ(page.dib.size(), 40 + 1024 + stride * static_cast<size_t>(peer.height));
    ASSERT_EQ(peer.pixels.size(), static_cast<size_t>(peer.width) * peer.height);
    const uint8_t* rows = page.dib.data() + 40 + 1024;
    size_t differing = 0;
    // A DIB stores its bottom row first and the PNM its top row first, so row y is compared with
    // row height - 1 - y. Only width bytes are compared, which leaves out the padding, and the sum
    // counts rows that differ.
    for (int y = 0; y < peer.height; ++y)
        differing += std::memcmp(rows + static_cast<size_t>(peer.height - 1 - y) * stride,
                                 peer.pixels.data() + static_cast<size_t>(y) * peer.width,
                                 static_cast<size_t>(peer.width)) != 0;
    EXPECT_EQ(differing, 0u);
}

TEST_F(SaneSource, LineArtPageIsNeitherInvertedNorShifted) {
    Configure("Grid");
    Open();
    MenuSettings s = Glass(3, 100, 1); // line art, A5
    ASSERT_TRUE(NegotiateCapabilities(session, s, 1));
    Pump(window, session);
    ASSERT_EQ(owner.pages.size(), 1u);

    Pnm peer = Scanimage({"--mode", "Gray", "--depth", "1", "--resolution", "100", "-l", "0", "-t",
                          "0", "-x", "148", "-y", "210"});
    // Kind 4 is a packed bitmap in which a set bit means black. In the DIB the meaning of a bit
    // depends on the palette, so the raw bits of the two cannot be compared directly.
    ASSERT_EQ(peer.kind, '4');
    const ReceivedPage& page = owner.pages[0];
    kv::twain::BitmapInfoHeader h = Header(page);
    ASSERT_EQ(h.biBitCount, 1);
    ASSERT_EQ(h.biWidth, peer.width);
    ASSERT_EQ(h.biHeight, peer.height);
    ASSERT_EQ(h.biClrUsed, 2u);
    const uint8_t* palette = page.dib.data() + 40;
    const size_t stride = kv::twain::DibStride(peer.width, 1);
    // Bitmap rows are padded to whole bytes only. For 583 pixels that makes 73 bytes, while the
    // DIB row takes 76.
    const size_t pbmRow = (static_cast<size_t>(peer.width) + 7) / 8;
    // Two palette entries of four bytes stand before the rows, which is why biClrUsed has to be 2
    // above.
    const uint8_t* rows = palette + 8;
    size_t black = 0, wrong = 0;
    for (int y = 0; y < peer.height; ++y) {
        const uint8_t* dib = rows + static_cast<size_t>(peer.height - 1 - y) * stride;
        const uint8_t* pbm = peer.pixels.data() + static_cast<size_t>(y) * pbmRow;
        for (int x = 0; x < peer.width; ++x) {
            // The leftmost pixel is the highest bit of its byte in both formats: pixel 0 is bit 7
            // and pixel 9 is bit 6 of the second byte.
            bool pbmBlack = (pbm[x / 8] >> (7 - x % 8)) & 1;
            int index = (dib[x / 8] >> (7 - x % 8)) & 1;
            // Looks the colour up in the palette, so an inverted page is noticed whichever way
            // round the two entries stand.
            bool dibBlack = palette[index * 4] == 0 && palette[index * 4 + 1] == 0 &&
                            palette[index * 4 + 2] == 0;
            black += pbmBlack;
            wrong += pbmBlack != dibBlack;
        }
    }
    EXPECT_EQ(wrong, 0u);
    // A grid has both colours, so a page of one colour cannot pass.
    EXPECT_GT(black, 0u);
    EXPECT_LT(black, static_cast<size_t>(peer.width) * peer.height);
    // Gray levels read without the palette: index 0 is black.
    EXPECT_EQ(palette[0], 0);
    // Offset 4 is the first byte of the second entry, so index 1 is white.
    EXPECT_EQ(palette[4], 255);
}

TEST_F(SaneSource, FeederDeliversTenPagesAndEnds) {
    Configure("Solid white");
    Open();
    ASSERT_TRUE(session.SetOneValueBool(CAP_FEEDERENABLED, true));
    TW_UINT32 item = 0;
    ASSERT_TRUE(session.GetCapabilityValue(CAP_FEEDERENABLED, &item));
    // The value comes back in a 32-bit item, but a TWAIN BOOL has 16 bits, so only the lower half
    // is compared.
    EXPECT_EQ(item & 0xffff, 1u);
    ASSERT_TRUE(session.SetOneValueUInt16(ICAP_PIXELTYPE, TWPT_GRAY));
    ASSERT_TRUE(session.SetOneValueUInt16(ICAP_BITDEPTH, 8));
    ASSERT_TRUE(session.SetOneValueFix32(ICAP_XRESOLUTION, 75.0f));
    ASSERT_TRUE(session.SetOneValueFix32(ICAP_YRESOLUTION, 75.0f));
    // A count of -1 sets no limit; the scan ends when the feeder runs out.
    ASSERT_TRUE(session.EnableWithCount(-1));
    Pump(window, session);
    // The test backend's feeder gives out after ten pages.
    EXPECT_EQ(owner.pages.size(), 10u);
    // The end is reported once for the whole batch and not once per page, and an empty feeder at
    // the end is not passed on as an error message.
    EXPECT_EQ(owner.transfersDone, 1);
    EXPECT_TRUE(owner.messages.empty());
}

// Opened and enabled without a paper size, the source scans the whole area
// the backend offers, not the backend's own default window.
TEST_F(SaneSource, WithoutPaperSizeTheWholeAreaIsScanned) {
    Configure("Solid white");
    Open();
    ASSERT_TRUE(session.SetOneValueUInt16(ICAP_PIXELTYPE, TWPT_GRAY));
    ASSERT_TRUE(session.SetOneValueFix32(ICAP_XRESOLUTION, 25.0f));
    ASSERT_TRUE(session.SetOneValueFix32(ICAP_YRESOLUTION, 25.0f));
    // Enables directly, without NegotiateCapabilities, because that would send a paper size from
    // the settings.
    ASSERT_TRUE(session.EnableWithCount(1));
    Pump(window, session);
    ASSERT_EQ(owner.pages.size(), 1u);
    // The peer is asked for its area explicitly, since scanimage would otherwise use the backend's
    // default window. Only the sizes are compared: a white page shows nothing about position.
    Pnm whole = Scanimage(
        {"--mode", "Gray", "--resolution", "25", "-l", "0", "-t", "0", "-x", "400", "-y", "400"});
    EXPECT_EQ(owner.pages[0].info.ImageWidth, whole.width);
    EXPECT_EQ(owner.pages[0].info.ImageLength, whole.height);
}

TEST_F(SaneSource, FeederLoadedIsRefusedWhereTheBackendCannotTell) {
    Configure("Solid black");
    Open();
    TW_CAPABILITY cap{};
    // This is the answer that negotiation takes as an empty feeder, and the glass tests above
    // depend on it. The return code and the status belong to the latest call, so they are read
    // straight after it.
    EXPECT_FALSE(session.GetCapability(cap, CAP_FEEDERLOADED, TWON_ONEVALUE));
    EXPECT_EQ(session.LastReturnCode(), TWRC_FAILURE);
    EXPECT_EQ(session.LastStatus().ConditionCode, TWCC_CAPUNSUPPORTED);
}

// A scanner that sends red, green and blue as frames of their own gives one
// RGB page, the page scanimage puts together from the same frames.
TEST_F(SaneSource, ThreePassColourMatchesScanimage) {
    // RGB is the plain order of the frames. GBR sends green first, so a source that took the
    // frames in the order of arrival would swap the colours.
    for (const char* order : {"RGB", "GBR"}) {
        SCOPED_TRACE(order);
        kv::test::configure_sane_test_scanner({"test-picture \"Color pattern\"", "three-pass true",
                                               std::string("three-pass-order ") + order});
        // Each order gets an owner and a session of its own, opened after the configuration was
        // written. The session is declared second so that it is destroyed before its owner.
        RecordingOwner pages;
        CTwainSession scan;
        scan.SetEvents(&pages);
        ASSERT_TRUE(scan.OpenDSM(&window));
        ASSERT_TRUE(scan.SelectSourceByName(kProduct));
        ASSERT_TRUE(scan.OpenDS());
        ASSERT_TRUE(scan.SetOneValueUInt16(ICAP_PIXELTYPE, TWPT_RGB));
        ASSERT_TRUE(scan.SetOneValueFix32(ICAP_XRESOLUTION, 50.0f));
        ASSERT_TRUE(scan.SetOneValueFix32(ICAP_YRESOLUTION, 50.0f));
        ASSERT_TRUE(scan.EnableWithCount(1));
        Pump(window, scan);
        // Three frames must end up as one page, not as three.
        ASSERT_EQ(pages.pages.size(), 1u);
        EXPECT_TRUE(pages.messages.empty());

        Pnm peer = Scanimage({"--mode", "Color", "--depth", "8", "--three-pass=yes",
                              "--three-pass-order", order, "--resolution", "50", "-l", "0", "-t",
                              "0", "-x", "400", "-y", "400"});
        ASSERT_EQ(peer.kind, '6');
        const ReceivedPage& page = pages.pages[0];
        kv::twain::BitmapInfoHeader h = Header(page);
        ASSERT_EQ(h.biBitCount, 24);
        ASSERT_EQ(h.biWidth, peer.width);
        ASSERT_EQ(h.biHeight, peer.height);
        const size_t stride = kv::twain::DibStride(peer.width, 24);
        // A 24-bit DIB has no palette, so the rows begin right after the 40-byte header. A row of
        // 394 pixels has 1182 bytes and is padded to 1184.
        ASSERT_EQ(page.dib.size(), 40 + stride * static_cast<size_t>(peer.height));
        ASSERT_EQ(peer.pixels.size(), static_cast<size_t>(peer.width) * peer.height * 3);
        const uint8_t* rows = page.dib.data() + 40;
        size_t differing = 0;
        for (int y = 0; y < peer.height; ++y) {
            const uint8_t* dib = rows + static_cast<size_t>(peer.height - 1 - y) * stride;
            // PPM rows have no padding, so the row offset is width times three.
            const uint8_t* ppm = peer.pixels.data() + static_cast<size_t>(y) * peer.width * 3;
            // A DIB pixel is stored as blue, green, red and a PPM pixel as red, green, blue, so
            // the first byte is compared with the third. The sum counts pixels, not bytes.
            for (int x = 0; x < peer.width; ++x)
                differing += dib[x * 3] != ppm[x * 3 + 2] || dib[x * 3 + 1] != ppm[x * 3 + 1] ||
                             dib[x * 3 + 2] != ppm[x * 3];
        }
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace
