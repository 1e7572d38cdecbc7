/*
 * Checks which TWAIN calls the settings lead to, in which order and with which values, against a
 * scripted source that logs each call as a line of text. A test starts a SessionRun with a script
 * of answers, builds a settings record and passes both to Negotiated, which selects the source,
 * negotiates and returns the log. The script can make a capability report a value or fail, and an
 * empty script leaves the source's own answers in place.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pushscan/capabilities.h"
#include "twain_scripted_support.h"

using namespace twain_test;

namespace {

// The folder is filled in as well, so the record is complete even though negotiation sends no call
// for it.
MenuSettings Settings(uint32_t scanType, uint32_t colorMode, uint32_t dpi, uint32_t paper) {
    MenuSettings s{};
    s.ScanType = scanType;
    s.ColorMode = colorMode;
    s.Resolution = dpi;
    s.PaperSize = paper;
    std::strcpy(s.OutputFolder, "/tmp");
    return s;
}

// The capability and enabling calls after the source was opened.
std::vector<std::string> Negotiated(SessionRun& run, MenuSettings& s, bool* result) {
    *result =
        run.Select() && NegotiateCapabilities(run.session, s, TransferCountForScanType(s.ScanType));
    // Opening the source is logged too; leaving that line out lets the tests compare the
    // negotiation alone.
    std::vector<std::string> out;
    for (const std::string& l : run.source.Calls())
        if (l != "CONTROL IDENTITY OPENDS")
            out.push_back(l);
    return out;
}

TEST(TwainCapabilities, SentInOrderFromTheSettings) {
    SessionRun run("");
    MenuSettings s = Settings(0, 0, 300, 3);
    bool ok = false;
    auto calls = Negotiated(run, s, &ok);
    EXPECT_TRUE(ok);
    // The order is part of the check. The feeder is asked before anything is set, the pixel type
    // goes before the bit depth, and enabling comes last. Resolution 300 is logged as 300:0, the
    // whole part and the fraction of a FIX32.
    std::vector<std::string> expected = {
        "CONTROL CAPABILITY GET CAP_FEEDERLOADED",
        "CONTROL CAPABILITY SET CAP_FEEDERENABLED BOOL 0",
        "CONTROL CAPABILITY SET ICAP_SUPPORTEDSIZES UINT16 3",
        "CONTROL CAPABILITY SET ICAP_PIXELTYPE UINT16 2",
        "CONTROL CAPABILITY SET ICAP_BITDEPTH UINT16 24",
        "CONTROL CAPABILITY SET ICAP_XRESOLUTION FIX32 300:0",
        "CONTROL CAPABILITY SET ICAP_YRESOLUTION FIX32 300:0",
        "CONTROL CAPABILITY SET ICAP_BITDEPTHREDUCTION UINT16 0",
        "CONTROL CAPABILITY SET CAP_XFERCOUNT INT16 1",
        "CONTROL USERINTERFACE ENABLEDS",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(run.session.IsEnabled());
}

TEST(TwainCapabilities, FeederStateDecidesScanTypeAndCount) {
    struct Case {
        const char* script;
        uint32_t scanType;
        const char* feederEnabled;
        const char* count;
        uint32_t scanTypeAfter;
    };
    // The count handed in is worked out from the scan type before the feeder is asked. In the
    // second row scan type 1 gives -1, and that count stays although the scan moves to the glass.
    // In the first row scan type 0 gives 1, but the loaded feeder replaces it with -1.
    const Case cases[] = {
        // A loaded feeder wins over the glass setting.
        {"cap CAP_FEEDERLOADED 1\n", 0, "BOOL 1", "INT16 -1", 1},
        // An empty feeder scans from the glass but keeps the source's own count.
        {"", 1, "BOOL 0", "INT16 -1", 0},
        // A source that cannot tell counts as empty.
        {"on CONTROL CAPABILITY GET CAP_FEEDERLOADED rc=FAILURE cc=CAPUNSUPPORTED\n", 0, "BOOL 0",
         "INT16 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SessionRun run(c.script);
        MenuSettings s = Settings(c.scanType, 1, 200, 0);
        bool ok = false;
        auto calls = Negotiated(run, s, &ok);
        EXPECT_TRUE(ok);
        // Negotiation writes the scan type it settled on back into the record, so the caller must
        // read it again afterwards.
        EXPECT_EQ(s.ScanType, c.scanTypeAfter);
        EXPECT_EQ(run.source.LogOf("CONTROL CAPABILITY SET CAP_FEEDERENABLED"),
                  std::vector<std::string>{
                      std::string("CONTROL CAPABILITY SET CAP_FEEDERENABLED ") + c.feederEnabled});
        EXPECT_EQ(run.source.LogOf("CONTROL CAPABILITY SET CAP_XFERCOUNT"),
                  std::vector<std::string>{std::string("CONTROL CAPABILITY SET CAP_XFERCOUNT ") +
                                           c.count});
    }
}

TEST(TwainCapabilities, ColourModesMapToPixelTypeDepthAndReduction) {
    struct Case {
        uint32_t mode;
        int pixelType, depth, reduction;
    };
    // Modes 2 and 3 are both one-bit black and white and differ only in the reduction: diffusion
    // for 2, threshold for 3.
    const Case cases[] = {{0, TWPT_RGB, 24, TWBR_THRESHOLD},
                          {1, TWPT_GRAY, 8, TWBR_THRESHOLD},
                          {2, TWPT_BW, 1, TWBR_DIFFUSION},
                          {3, TWPT_BW, 1, TWBR_THRESHOLD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SessionRun run("");
        MenuSettings s = Settings(0, c.mode, 75, 5);
        bool ok = false;
        Negotiated(run, s, &ok);
        EXPECT_TRUE(ok);
        auto one = [&](const char* cap, int v) {
            return std::vector<std::string>{std::string("CONTROL CAPABILITY SET ") + cap +
                                            " UINT16 " + std::to_string(v)};
        };
        EXPECT_EQ(run.source.LogOf("CONTROL CAPABILITY SET ICAP_PIXELTYPE"),
                  one("ICAP_PIXELTYPE", c.pixelType));
        // The space at the end keeps the ICAP_BITDEPTHREDUCTION line out of the match, as its name
        // begins with the same letters.
        EXPECT_EQ(run.source.LogOf("CONTROL CAPABILITY SET ICAP_BITDEPTH "),
                  one("ICAP_BITDEPTH", c.depth));
        EXPECT_EQ(run.source.LogOf("CONTROL CAPABILITY SET ICAP_BITDEPTHREDUCTION"),
                  one("ICAP_BITDEPTHREDUCTION", c.reduction));
        EXPECT_EQ(run.source.LogOf("CONTROL CAPABILITY SET ICAP_YRESOLUTION"),
                  std::vector<std::string>{"CONTROL CAPABILITY SET ICAP_YRESOLUTION FIX32 75:0"});
        // Ties the helper to the table: it must say yes for exactly those modes that are sent as
        // TWPT_BW.
        EXPECT_EQ(IsBlackAndWhiteColorMode(c.mode), c.pixelType == TWPT_BW);
    }
}

TEST(TwainCapabilities, FirstRefusedSettingStopsNegotiation) {
    SessionRun run("on CONTROL CAPABILITY SET ICAP_PIXELTYPE rc=FAILURE cc=BADVALUE\n");
    MenuSettings s = Settings(0, 0, 300, 0);
    // Starts as true, so the false checked below can only come from the negotiation.
    bool ok = true;
    auto calls = Negotiated(run, s, &ok);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(calls.empty());
    // The refused call is the last one in the log: no second try, no later capability and no
    // enabling.
    EXPECT_EQ(calls.back(), "CONTROL CAPABILITY SET ICAP_PIXELTYPE UINT16 2");
    EXPECT_FALSE(run.session.IsEnabled());
}

TEST(TwainCapabilities, RecordWithoutTableEntryIsRefusedBeforeAnySetting) {
    SessionRun run("");
    // Color mode 4 has no row in the table. Even CAP_FEEDERENABLED, the first setting otherwise
    // sent, must be absent, so the mode has to be looked up before that. Questions to the source
    // are not checked here.
    MenuSettings s = Settings(0, 4, 300, 0);
    bool ok = true;
    auto calls = Negotiated(run, s, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(run.source.LogOf("CONTROL CAPABILITY SET").empty());
}

} // namespace
