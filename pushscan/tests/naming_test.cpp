/*
 * Checks four small pure functions of the push-scan program with tables of inputs and results:
 * reading the command line, finding the row of an event, building a file name from a time and
 * turning pels per meter into dpi. The tests share no state and need no device or folder.
 */
#include "common/savers/file_naming.h"
#include "pushscan/command_line.h"
#include "pushscan/event_table.h"

#include <gtest/gtest.h>

namespace {

// Fewer than two arguments mean RegisterLaunch. With more, both a device and an event must be
// non-empty for HandleEvent, otherwise the mode is Nothing. Switch names match without case, the
// first of a repeated switch wins, and the value is taken as it stands, spaces and leading dash
// included.
TEST(CommandLine, ModesAndFirstOccurrence) {
    struct Case {
        std::vector<std::string> args;
        PushScanMode mode;
        std::string device, event;
    } cases[] = {
        {{}, PushScanMode::RegisterLaunch, "", ""},
        {{"/StiDevice:x"}, PushScanMode::RegisterLaunch, "", ""},
        {{"/stidevice:dev", "/STIEVENT:{E}"}, PushScanMode::HandleEvent, "dev", "{E}"},
        {{"/StiDevice:first", "/StiEvent:{1}", "/StiDevice:second", "/StiEvent:{2}"},
         PushScanMode::HandleEvent,
         "first",
         "{1}"},
        {{"/StiDevice:dev", "unrelated"}, PushScanMode::Nothing, "dev", ""},
        {{"/StiDevice:", "/StiEvent:{E}"}, PushScanMode::Nothing, "", "{E}"},
        {{"/StiDevice:-rf *", "/StiEvent:{E}"}, PushScanMode::HandleEvent, "-rf *", "{E}"},
    };
    for (const Case& c : cases) {
        PushScanCommandLine cl = ParsePushScanCommandLine(c.args);
        EXPECT_EQ(cl.mode, c.mode) << c.args.size();
        // For RegisterLaunch the two strings are not compared, as the row with /StiDevice:x
        // expects nothing about them.
        if (c.mode != PushScanMode::RegisterLaunch) {
            EXPECT_EQ(cl.device, c.device);
            EXPECT_EQ(cl.event, c.event);
        }
    }
}

TEST(EventTable, RowsAndCaseInsensitiveMatch) {
    EXPECT_EQ(FindPushScanEvent("{38B94A1D-5D81-420B-3ADB-E9C003DD4049}"), 0);
    EXPECT_EQ(FindPushScanEvent("{38b94a1d-5d82-420b-3adb-e9c003dd4049}"), 1);
    EXPECT_EQ(FindPushScanEvent("{38B94A1D-5D88-420B-3ADB-E9C003DD4049}"), 7);
    // 5D90 is row 9 and 5DA0 is row 19: ten rows for a hexadecimal distance of sixteen. The row
    // number therefore has to come from the table and cannot be computed from the GUID.
    EXPECT_EQ(FindPushScanEvent("{38B94A1D-5D90-420B-3ADB-E9C003DD4049}"), 9);
    EXPECT_EQ(FindPushScanEvent("{38B94A1D-5DA0-420B-3ADB-E9C003DD4049}"), 19);
    EXPECT_EQ(FindPushScanEvent("{A6C5A715-8C6E-11D2-977A-0000F87A926F}"), 20);
    EXPECT_EQ(FindPushScanEvent("{38B94A1D-5D8A-420B-3ADB-E9C003DD4049}"), -1) << "no 5D8A row";
    EXPECT_EQ(FindPushScanEvent(""), -1);
    EXPECT_EQ(PushScanEventRow(20).format, PushScanFormat::Tiff);
    EXPECT_EQ(PushScanEventRow(2).format, PushScanFormat::Tiff);
    for (int row = 5; row <= 19; ++row) {
        EXPECT_EQ(PushScanEventRow(row).format, PushScanFormat::Refused) << row;
    }
}

TEST(FileNaming, NamesAndSecondCarry) {
    PushScanTime t{2012, 3, 14, 10, 15, 7};
    EXPECT_EQ(FormatScanFileName(t, 1, "jpg"), "120314101507-001.jpg");
    EXPECT_EQ(FormatScanFileName(t, 12, "tif"), "120314101507-012.tif");
    PushScanTime late{2012, 3, 14, 23, 59, 59};
    // Seconds and minutes carry, 23:59:59 becoming 24:00:00, but the day stays 14. The name made
    // from it still sorts after the one a second earlier.
    AddSecond(late);
    EXPECT_EQ(late, (PushScanTime{2012, 3, 14, 24, 0, 0})) << "the hour is not wrapped";
    EXPECT_EQ(FormatScanFileName(late, 1, "bmp"), "120314240000-001.bmp");
    PushScanTime t2{2012, 3, 14, 10, 15, 59};
    AddSecond(t2);
    EXPECT_EQ(t2, (PushScanTime{2012, 3, 14, 10, 16, 0}));
}

// The result is pels per meter times 0.0254, rounded: 11811 gives 299.9994 and so 300, where
// cutting off would give 299. A zero in either argument or a negative density gives 0.
TEST(FileNaming, DpiFromPelsPerMeter) {
    struct Case {
        int n, p, dpi;
    } cases[] = {// What a DIB written at 600, 300, 200, 150, 100, 75 and 72 dpi carries.
                 {5100, 23622, 600},
                 {2550, 11811, 300},
                 {1700, 7874, 200},
                 {1275, 5906, 150},
                 {850, 3937, 100},
                 {638, 2953, 75},
                 {612, 2835, 72},
                 // No usable value: the caller falls back to the image information.
                 {10, 0, 0},
                 {0, 11811, 0},
                 {100, -5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DpiFromPelsPerMeter(c.n, c.p), c.dpi) << c.n << " " << c.p;
    }
}

} // namespace
