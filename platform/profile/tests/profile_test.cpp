/*
 * Checks the INI rules on one shared text, first parsed from memory and then written to a
 * temporary file and read through the Win32-shaped functions. The text packs the edge cases
 * together, so changing a line of it can alter what both tests expect.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/profile/profile.h"

namespace {

using kv::profile::ProfileFile;

// "level" repeats "Level" and "[dumplog]" repeats "[DumpLog]" in other case, with different
// contents, so a lookup that took the later one would show.
constexpr const char* kText = "\xEF\xBB\xBF"
                              "; comment\r\n"
                              "[DumpLog]\r\n"
                              "Level = 2 \r\n"
                              "Category=\"  spaced  \"\r\n"
                              "Single='x'\r\n"
                              "Half=\"open\r\n"
                              "Empty=\r\n"
                              "level=9\r\n"
                              "no equals sign\r\n"
                              "[Resource]\r\n"
                              "4103=Fehler beim Export\r\n"
                              "[dumplog]\r\n"
                              "TimeStamp=0\r\n";

TEST(Profile, WindowsRules) {
    ProfileFile f;
    f.parse(kText);
    struct Case {
        const char* section;
        const char* key;
        // Optional, so that a key with an empty value ("") is told apart from a missing one
        // (nullopt).
        std::optional<std::string> want;
    } cases[] = {
        {"DumpLog", "Level", "2"},             // trimmed
        {"DUMPLOG", "level", "2"},             // names without case; first key wins
        {"dumplog", "Category", "  spaced  "}, // one pair of quotes removed, inside kept
        {"DumpLog", "Single", "x"},
        {"DumpLog", "Half", "\"open"}, // unmatched quote stays
        {"DumpLog", "Empty", ""},
        {"DumpLog", "TimeStamp", std::nullopt}, // only the first section of a name counts
        {"Resource", "4103", "Fehler beim Export"},
        {"Missing", "x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.get(c.section, c.key), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"DumpLog", "Resource"}));
    // "level" is left out as a repeat, "TimeStamp" because it belongs to the second section of
    // that name; the rest keep file order and first spelling.
    EXPECT_EQ(f.keys("dumplog"),
              (std::vector<std::string>{"Level", "Category", "Single", "Half", "Empty"}));
}

TEST(Profile, Win32ShapedCallsOnAFile) {
    // The process id keeps test processes running at the same time from sharing a file.
    std::string path = std::filesystem::temp_directory_path().string() + "/kv-profile-" +
                       std::to_string(getpid()) + ".ini";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first read.
    std::ofstream(path, std::ios::binary) << kText;
    // Eight bytes hold seven characters and the terminator, so "Fehler beim Export" is cut after
    // the space.
    char buf[8];
    EXPECT_EQ(kv::profile::GetPrivateProfileStringA("Resource", "4103", "", buf, sizeof buf,
                                                    path.c_str()),
              7u); // cut to the buffer
    EXPECT_STREQ(buf, "Fehler ");
    EXPECT_EQ(kv::profile::GetPrivateProfileStringA("Resource", "9", "def", buf, sizeof buf,
                                                    path.c_str()),
              3u);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(kv::profile::GetPrivateProfileIntA("DumpLog", "Level", 5, path.c_str()), 2u);
    // The value "x" starts with neither a digit nor a minus sign, so the default is returned.
    EXPECT_EQ(kv::profile::GetPrivateProfileIntA("DumpLog", "Single", 5, path.c_str()), 5u);
    std::filesystem::remove(path);
    // The same lookup succeeded above; with the file removed it gives the default, so nothing was
    // cached between calls.
    EXPECT_EQ(kv::profile::GetPrivateProfileStringA("Resource", "4103", "gone", buf, sizeof buf,
                                                    path.c_str()),
              4u);
}

} // namespace
