/*
 * Tests the text rules for the output folder: how long it may be, when it counts as blank and
 * whether it names an existing folder. The length cases use one-, two- and three-byte characters,
 * so that a cut in the middle of a character would show up in the byte count. The existence cases
 * run against real entries in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scansettings/folder_text.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FolderText, LimitsNeverCutACharacter) {
    const std::string e_acute = "\xC3\xA9";   // é, two bytes
    const std::string kanji = "\xE6\x96\x87"; // 文, three bytes
    std::string ascii128(128, 'a');
    std::string kanji100;
    for (int i = 0; i < 100; ++i)
        kanji100 += kanji;
    // The text ends at 128 characters or 259 bytes, whichever comes first. In the byte edge case
    // 85 kanji and two letters make 257 bytes, and one more kanji would make 260.
    struct Case {
        const char* what;
        std::string text;
        size_t bytes; // of LimitFolderText
        size_t chars;
    } cases[] = {
        {"ascii within", "/home/u/scans", 13, 13},
        {"ascii 129 chars", ascii128 + "b", 128, 128},
        // 86 kanji are 258 bytes; the 87th would make 261 > 259.
        {"kanji past the bytes", kanji100, 258, 86},
        {"kanji at the byte edge", kanji100.substr(0, 255) + "ab" + kanji, 257, 87},
        {"two-byte within", e_acute + "/x", 4, 3},
        {"bad byte counts one", "\xFF" + ascii128, 128, 128},
    };
    for (const auto& c : cases) {
        std::string out = LimitFolderText(c.text);
        EXPECT_EQ(out.size(), c.bytes) << c.what;
        EXPECT_EQ(Utf8Length(out), c.chars) << c.what;
        // The result must be an unchanged beginning of the input, not merely a text of the right
        // length.
        EXPECT_EQ(c.text.compare(0, out.size(), out), 0) << c.what;
    }
    // The record's own cut: 259 bytes at most, on a boundary.
    std::string long_e;
    for (int i = 0; i < 200; ++i)
        long_e += e_acute;
    // The text is 400 bytes long and byte 259 would be the first half of the 130th character, so
    // 129 characters (258 bytes) remain.
    EXPECT_EQ(Utf8Prefix(long_e, 259).size(), 258u);
    EXPECT_EQ(Utf8Prefix(kanji + kanji, 5), kanji);
    // The bytes of a broken sequence count one each.
    EXPECT_EQ(Utf8Prefix(kanji + "\xE6\x96", 5), kanji + "\xE6\x96");
    EXPECT_EQ(Utf8Prefix(kanji + "\xE6\x96", 4), kanji + "\xE6");
}

TEST(FolderText, BlankAndExistence) {
    EXPECT_TRUE(IsBlankFolderText(""));
    EXPECT_TRUE(IsBlankFolderText(" \t "));
    EXPECT_FALSE(IsBlankFolderText(" a "));
    EXPECT_FALSE(IsBlankFolderText("\xE3\x80\x80")); // a full-width space is a character

    kv::test::TempDir dir;
    std::filesystem::create_directory(dir.file("scans"));
    std::filesystem::create_directory(dir.file("été"));
    std::filesystem::path file = dir.file("file");
    std::ofstream(file.string()) << "x";
    // Separators at the end do not matter, but a text made of nothing else counts as no folder,
    // even "/". A regular file does not count either.
    struct Case {
        std::string text;
        int exists;
    } cases[] = {
        {dir.file("scans"), 1},
        {dir.file("scans///"), 1},
        {dir.file("été/"), 1},
        {dir.file("missing"), 0},
        {dir.file("file"), 0},
        {"////", 0},
        {"/", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderExists(c.text), c.exists) << c.text;
}

} // namespace
