/*
 * Tests how the help book is found for a language and how it is opened. Each search case builds
 * its own program folder with a set of books, asks for one language and compares the path found.
 * The second test places the book in the shared folder of an installed tree and follows it through
 * to the logged help call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scansettings/help_file.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The language code fills the %s. The pattern ends in .chm, yet the books found end in .htb, and
// the last case below shows that a .chm file is passed over.
constexpr const char* kPattern = "Wyrandel%s.chm";

TEST(HelpFile, LanguageWildcardAndEnglishFallback) {
    struct Case {
        const char* what;
        std::vector<std::string> books; // in LOCALE
        std::vector<std::string> folders_named_like_books;
        const char* language;
        const char* chosen; // "" for none
    } cases[] = {
        {"DE* matches any third letter",
         {"WyrandelDEX.htb", "WyrandelENU.htb"},
         {},
         "DEU",
         "WyrandelDEX.htb"},
        {"CHS is matched whole", {"WyrandelCHT.htb", "WyrandelCHX.htb"}, {}, "CHS", ""},
        {"CHS finds CHS", {"WyrandelCHT.htb", "wyrandelchs.HTB"}, {}, "CHS", "wyrandelchs.HTB"},
        {"English when the language has none", {"WyrandelENU.htb"}, {}, "FRA", "WyrandelENU.htb"},
        {"a folder is no book", {"WyrandelENU.htb"}, {"WyrandelDEU.htb"}, "DEU", "WyrandelENU.htb"},
        {"no book at all", {}, {}, "ENU", ""},
        {"a .chm file is not an HTML help book", {"WyrandelENU.chm"}, {}, "ENU", ""},
    };
    for (const auto& c : cases) {
        // A fresh directory for each case keeps the books of one case from answering the next.
        kv::test::TempDir dir;
        fs::create_directories(dir.file("bin/LOCALE"));
        for (const auto& b : c.books)
            std::ofstream(dir.file("bin/LOCALE/" + b)) << "book";
        for (const auto& f : c.folders_named_like_books)
            fs::create_directories(dir.file("bin/LOCALE/" + f));
        // The help folders are worked out from the program's path alone; no file exists at
        // bin/palimbe.
        CHtmlHelpFile help(PalimbeHelpFolders(dir.file("bin/palimbe")), kPattern, c.language);
        if (*c.chosen) {
            // The name comes back as it is spelled on disk: for CHS the search ignores case and
            // returns wyrandelchs.HTB.
            EXPECT_EQ(help.Path(), dir.file("bin/LOCALE/") + c.chosen) << c.what;
            EXPECT_TRUE(help.CanOpen()) << c.what;
        } else {
            EXPECT_FALSE(help.CanOpen()) << c.what << ": " << help.Path();
        }
    }
}

TEST(HelpFile, InstalledBookAndTopic1000) {
    kv::test::TempDir dir;
    fs::create_directories(dir.file("prefix/bin"));
    fs::create_directories(dir.file("prefix/share/kelovekar/help"));
    std::ofstream(dir.file("prefix/share/kelovekar/help/WyrandelENU.htb")) << "book";
    // From prefix/bin/palimbe the search reaches prefix/share/kelovekar/help, since there is no
    // LOCALE folder beside the program here.
    CHtmlHelpFile help(PalimbeHelpFolders(dir.file("prefix/bin/palimbe")), kPattern, "ENU");
    ASSERT_EQ(help.Path(), dir.file("prefix/share/kelovekar/help/WyrandelENU.htb"));
    kv::test::ScopedEnv env;
    // The log has to be set before ShowHelp, because the check below reads the call from it, with
    // the topic number as the last field.
    env.set("KV_HELP_LOG", dir.file("help.log"));
    help.ShowHelp(nullptr);
    EXPECT_EQ(kv::test::read_text(dir.file("help.log")), "html\t" + help.Path() + "\t15\t1000\n");
}

} // namespace
