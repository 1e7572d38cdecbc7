/*
 * Drives the session against a scripted source and judges it by two records: the triplet log,
 * which shows what the source was asked, and the recording owner, which shows what the application
 * was told. Most tests build a SessionRun, call Acquire to select, enable and pump messages, then
 * compare counts or exact call sequences. The fixture adds a small gray page whose pixel values
 * are predictable. Script lines with "on" make a chosen call fail or raise an event, which steers
 * the session into its recovery paths.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/twain/dib.h"
#include "pushscan/twain_session.h"
#include "twain_scripted_support.h"

using namespace twain_test;

namespace {

TEST(TwainFix32, RoundsHalfAwayFromZeroAndSplitsWholeAndFraction) {
    struct Case {
        float value;
        int16_t whole;
        uint16_t frac;
    };
    // Whole is rounded down and Frac is always added to it. So -1.5 is stored as -2 plus
    // 0x8000/65536, and -0.25 as -1 plus 0xC000/65536, which is 0.75.
    const Case cases[] = {{75.0f, 75, 0},
                          {0.5f, 0, 0x8000},
                          {-1.5f, -2, 0x8000},
                          {300.0f, 300, 0},
                          {-0.25f, -1, 0xC000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TW_FIX32 f = CTwainSession::FloatToFix32(c.value);
        EXPECT_EQ(f.Whole, c.whole);
        EXPECT_EQ(f.Frac, c.frac);
    }
}

TEST(TwainSession, SelectsTheSourceByProductNameWithoutRegardToCase) {
    ScriptedSourceTest source("product Pelvorant Test Source\n");
    kv::twain::QueueWindow window;
    CTwainSession session;
    ASSERT_TRUE(session.OpenDSM(&window));
    ASSERT_TRUE(session.IsDSMOpen());
    // A failed search must leave no source chosen, otherwise the search that follows would be
    // refused.
    EXPECT_FALSE(session.SelectSourceByName("No Such Scanner"));
    EXPECT_FALSE(session.HasSource());
    EXPECT_TRUE(session.SelectSourceByName("PELVORANT test SOURCE"));
    EXPECT_TRUE(session.HasSource());
    EXPECT_STREQ(session.SourceIdentity().ProductName, "Pelvorant Test Source");
    // Once chosen, the choice stays.
    EXPECT_FALSE(session.SelectSourceByName("Pelvorant Test Source"));
}

TEST(TwainSession, WithoutSourceManagerEveryCallFails) {
    CTwainSession session;
    // Without a window OpenDSM stops before it loads the library, so the later calls find no entry
    // point and report failure by themselves.
    EXPECT_FALSE(session.OpenDSM(nullptr));
    EXPECT_FALSE(session.IsLoaded());
    EXPECT_FALSE(session.CallDSM(nullptr, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, nullptr));
    EXPECT_EQ(session.LastReturnCode(), TWRC_FAILURE);
    EXPECT_FALSE(session.SelectSourceByName("x"));
}

TEST(TwainSession, CheckStatusOnTransferCountSetsTheSourcesOwnValue) {
    // The source holds 5 and answers the first SET with CHECKSTATUS. The session must then read
    // the value back and set that 5 in place of the requested 1. The #1 limits the answer to the
    // first SET, so the second one can succeed.
    SessionRun run("cap CAP_XFERCOUNT 5\n"
                   "on CONTROL CAPABILITY SET CAP_XFERCOUNT #1 rc=CHECKSTATUS cc=BADVALUE\n");
    ASSERT_TRUE(run.Select());
    ASSERT_TRUE(run.session.EnableWithCount(1));
    EXPECT_EQ(run.session.TransferCount(), 5);
    EXPECT_TRUE(run.session.IsEnabled());
    std::vector<std::string> expected = {
        "CONTROL CAPABILITY SET CAP_XFERCOUNT INT16 1",
        "CONTROL CAPABILITY GET CAP_XFERCOUNT",
        "CONTROL CAPABILITY SET CAP_XFERCOUNT UINT16 5",
        "CONTROL USERINTERFACE ENABLEDS",
    };
    auto log = run.source.Calls();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "CONTROL IDENTITY OPENDS");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 5), expected);
}

TEST(TwainSession, OtherFailureOnTransferCountStopsEnabling) {
    // Only CHECKSTATUS leads to the read-back. With FAILURE the count step returns false, so the
    // enable call after it is never made and no USERINTERFACE line is logged.
    SessionRun run("on CONTROL CAPABILITY SET CAP_XFERCOUNT rc=FAILURE cc=BADVALUE\n");
    ASSERT_TRUE(run.Select());
    EXPECT_FALSE(run.session.EnableWithCount(1));
    EXPECT_FALSE(run.session.IsEnabled());
    EXPECT_EQ(run.session.LastStatus().ConditionCode, TWCC_BADVALUE);
    EXPECT_TRUE(run.source.LogOf("CONTROL USERINTERFACE").empty());
}

class TwainTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        // Pixel (x, y) holds (y * 6 + x) * 10, at most 230, so each pixel has its own value and a
        // swapped row or column shows up.
        std::vector<uint8_t> gray(6 * 4);
        for (size_t i = 0; i < gray.size(); ++i)
            gray[i] = static_cast<uint8_t>(i * 10);
        WriteFile(pages.File("gray.pnm"), Pnm("P5", 6, 4, gray));
        page = "page " + pages.File("gray.pnm") + "\n";
    }
    TempFolder pages;
    std::string page;
};

TEST_F(TwainTransfer, UnknownPendingCountKeepsTheLoopGoingUntilZero) {
    // 65535 is TWAIN's answer for an unknown number of pending images. Each ENDXFER takes the next
    // number, so three unknowns and a zero make four pages, and the loop ends without a RESET.
    SessionRun run(page + "pending 65535 65535 65535 0\n");
    ASSERT_TRUE(run.Acquire(-1));
    EXPECT_EQ(run.owner.pages.size(), 4u);
    EXPECT_EQ(run.owner.transfersDone, 1);
    EXPECT_EQ(run.source.LogOf("IMAGE IMAGENATIVEXFER").size(), 4u);
    EXPECT_EQ(run.source.LogOf("CONTROL PENDINGXFERS ENDXFER").size(), 4u);
    EXPECT_TRUE(run.source.LogOf("CONTROL PENDINGXFERS RESET").empty());
}

TEST_F(TwainTransfer, FailedTransferResetsOnceAndEndsTheLoop) {
    SessionRun run(page + "pending 65535 65535 65535 0\n"
                          "on IMAGE IMAGENATIVEXFER GET #2 rc=FAILURE cc=OPERATIONERROR\n");
    ASSERT_TRUE(run.Acquire(-1));
    EXPECT_EQ(run.owner.pages.size(), 1u);
    EXPECT_EQ(run.owner.transfersDone, 1);
    EXPECT_EQ(run.source.LogOf("CONTROL PENDINGXFERS RESET").size(), 1u);
    // The single ENDXFER belongs to the first page. After the failed second transfer the session
    // sends RESET instead and does not end that image separately.
    EXPECT_EQ(run.source.LogOf("CONTROL PENDINGXFERS ENDXFER").size(), 1u);
}

TEST_F(TwainTransfer, PageArrivesAsBottomUpDibWithTheImageInformation) {
    SessionRun run(page + "pending 0\n");
    ASSERT_TRUE(run.Select());
    // The source is opened by hand because the resolution has to be set before it is enabled.
    // EnableWithCount finds it open and does not open it again.
    ASSERT_TRUE(run.session.OpenDS());
    ASSERT_TRUE(run.session.SetOneValueFix32(ICAP_XRESOLUTION, 150.0f));
    ASSERT_TRUE(run.session.SetOneValueFix32(ICAP_YRESOLUTION, 150.0f));
    ASSERT_TRUE(run.session.EnableWithCount(1));
    Pump(run.window, run.session);
    ASSERT_EQ(run.owner.pages.size(), 1u);
    const ReceivedPage& p = run.owner.pages[0];
    EXPECT_EQ(p.info.ImageWidth, 6);
    EXPECT_EQ(p.info.ImageLength, 4);
    EXPECT_EQ(p.info.BitsPerPixel, 8);
    EXPECT_EQ(p.info.XResolution.Whole, 150);
    kv::twain::BitmapInfoHeader h;
    // A 40-byte header, 256 palette entries of 4 bytes, and 4 rows of 6 pixels, each padded to 8
    // bytes.
    ASSERT_GE(p.dib.size(), 40u + 1024 + 4 * 8);
    std::memcpy(&h, p.dib.data(), sizeof h);
    // 150 dots per inch divided by 0.0254 metres is 5905.5, rounded up.
    EXPECT_EQ(h.biXPelsPerMeter, 5906);
    const uint8_t* rows = p.dib.data() + 40 + 1024;
    // Rows are stored bottom-up, so image row 0 starts at byte 24 and image row 3 at byte 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(rows[(3 - y) * 8 + x], (y * 6 + x) * 10) << x << "," << y;
}

TEST_F(TwainTransfer, CloseRequestClosesTheSourceAndTellsTheOwner) {
    SessionRun run(page + "pending 0\non CONTROL PENDINGXFERS ENDXFER #1 event=CLOSEDSREQ\n");
    ASSERT_TRUE(run.Acquire(1));
    EXPECT_EQ(run.owner.pages.size(), 1u);
    EXPECT_EQ(run.owner.closeRequests, 1);
    EXPECT_FALSE(run.session.IsDSOpen());
    EXPECT_FALSE(run.session.IsEnabled());
    auto log = run.source.Calls();
    ASSERT_GE(log.size(), 2u);
    // A source has to be disabled before it can be closed, so the order of the last two calls
    // matters as much as their presence.
    EXPECT_EQ(log[log.size() - 2], "CONTROL USERINTERFACE DISABLEDS");
    EXPECT_EQ(log.back(), "CONTROL IDENTITY CLOSEDS");
}

TEST_F(TwainTransfer, RefusedImageInformationEndsTheLoopAfterBoundedTries) {
    SessionRun run(page + "on IMAGE IMAGEINFO GET rc=FAILURE cc=OPERATIONERROR\n");
    ASSERT_TRUE(run.Acquire(1));
    EXPECT_TRUE(run.owner.pages.empty());
    // Every request for the information fails, so the count of tries equals the limit exactly.
    // Giving up resets the source once, reports the failed import and still tells the owner that
    // the transfers are over.
    EXPECT_EQ(run.source.LogOf("IMAGE IMAGEINFO GET").size(),
              size_t{CTwainSession::kMaxImageInfoFailures});
    EXPECT_EQ(run.source.LogOf("CONTROL PENDINGXFERS RESET").size(), 1u);
    EXPECT_EQ(run.owner.messages, std::vector<int>{CTwainSession::kMessageImportFailed});
    EXPECT_EQ(run.owner.transfersDone, 1);
}

// An owner that runs the message loop inside the page slot, as a message box
// does.
class PumpingOwner : public RecordingOwner {
public:
    void OnPageReceived(HGLOBAL image, const TW_IMAGEINFO& info) override {
        // The page is recorded before pumping, so pages keep their order even if the nested loop
        // were to deliver another one. Both pointers must be set before the first page arrives.
        RecordingOwner::OnPageReceived(image, info);
        Pump(*window, *session);
    }
    kv::twain::QueueWindow* window = nullptr;
    CTwainSession* session = nullptr;
};

TEST_F(TwainTransfer, TransferLoopIsNeverEnteredTwice) {
    // The event queues a second XFERREADY during the first transfer. The owner's nested Pump hands
    // it to the session while the outer loop is still on the stack, and the session has to ignore
    // it.
    SessionRun run(page + "pending 65535 0\non IMAGE IMAGENATIVEXFER GET #1 event=XFERREADY\n");
    PumpingOwner owner;
    owner.window = &run.window;
    owner.session = &run.session;
    run.session.SetEvents(&owner);
    ASSERT_TRUE(run.Acquire(-1));
    EXPECT_EQ(owner.pages.size(), 2u);
    EXPECT_EQ(owner.transfersDone, 1);
    std::vector<std::string> image;
    for (const std::string& l : run.source.Log())
        if (l.rfind("IMAGE", 0) == 0 || l.rfind("CONTROL PENDINGXFERS", 0) == 0)
            image.push_back(l);
    // A nested loop would ask for the next image before the first ENDXFER. The strict alternation
    // of these three calls shows that the second page came from the outer loop.
    std::vector<std::string> expected = {
        "IMAGE IMAGEINFO GET", "IMAGE IMAGENATIVEXFER GET", "CONTROL PENDINGXFERS ENDXFER",
        "IMAGE IMAGEINFO GET", "IMAGE IMAGENATIVEXFER GET", "CONTROL PENDINGXFERS ENDXFER"};
    EXPECT_EQ(image, expected);
}

TEST_F(TwainTransfer, DestroyingTheSessionDisablesAndClosesTheSource) {
    ScriptedSourceTest source(page);
    kv::twain::QueueWindow window;
    {
        // No message is pumped, so the source is still enabled when the scope ends and the
        // destructor has to unwind it. The window and the log folder are declared outside and
        // outlive the session.
        CTwainSession session;
        ASSERT_TRUE(session.OpenDSM(&window));
        ASSERT_TRUE(session.SelectSourceByName(ScriptedSourceTest::kProduct));
        ASSERT_TRUE(session.EnableWithCount(1));
    }
    auto log = source.Calls();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "CONTROL USERINTERFACE DISABLEDS");
    EXPECT_EQ(log.back(), "CONTROL IDENTITY CLOSEDS");
}

} // namespace

namespace {

// PBM marks black with 1; in the DIB black is palette entry 0, so the bits
// flip and the rows turn bottom-up, with nothing shifted.
TEST(TwainScriptedPages, BitonalPageKeepsBlackAndWhite) {
    TempFolder pages;
    // 10 pixels wide: row 0 black at x 0 and 9, row 1 black at x 1..8.
    std::vector<uint8_t> pbm = {0x80, 0x40, 0x7F, 0x80};
    WriteFile(pages.File("bits.pbm"), Pnm("P4", 10, 2, pbm));
    SessionRun run("page " + pages.File("bits.pbm") + "\npending 0\n");
    ASSERT_TRUE(run.Acquire(1));
    ASSERT_EQ(run.owner.pages.size(), 1u);
    const std::vector<uint8_t>& dib = run.owner.pages[0].dib;
    // A 40-byte header, two palette entries of 4 bytes, and two rows whose 10 bits are padded to 4
    // bytes.
    ASSERT_EQ(dib.size(), 40u + 8 + 2 * 4);
    EXPECT_EQ(run.owner.pages[0].info.PixelType, TWPT_BW);
    const uint8_t* palette = dib.data() + 40;
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[4], 255);
    const uint8_t* bottom = dib.data() + 48; // image row 1
    const uint8_t* top = bottom + 4;         // image row 0
    for (int x = 0; x < 10; ++x) {
        SCOPED_TRACE(x);
        bool black0 = x == 0 || x == 9;
        bool black1 = !black0;
        // The leftmost pixel is the highest bit of a byte, so x = 9 is bit 6 of the second byte.
        EXPECT_EQ((top[x / 8] >> (7 - x % 8)) & 1, black0 ? 0 : 1);
        EXPECT_EQ((bottom[x / 8] >> (7 - x % 8)) & 1, black1 ? 0 : 1);
    }
}

} // namespace
