/*
 * Checks which language file the loader picks, how it reads the texts in it and how the
 * environment becomes a three-letter language code. A test writes files below the fixture's
 * folder, sets LANG, calls LocaleInit and reads texts back through LoadText, which falls back to
 * the built-in table. The loader keeps its active file between calls without a handle, so tests
 * that start it more than once call LocaleTerm in between.
 */
#include <sys/stat.h>

#include <filesystem>

#include "pushscan/tests/locale_test_support.h"

namespace {

constexpr const char* kBuiltIn4103 = "Failed to export the file.";

// Holds the single entry 4103, so any other id read from such a file must come from the built-in
// table.
std::string Resource(const std::string& text4103) {
    return "[Resource]\r\n4103=" + text4103 + "\r\n";
}

TEST_F(LocaleFixture, ChoosesTheFileByLanguage) {
    struct Case {
        const char* what;
        const char* lang;
        std::vector<std::pair<const char*, const char*>> files; // path below dir, 4103 text
        bool active;
        const char* language;
        const char* text;
    } cases[] = {
        {"own language before English",
         "de_DE.UTF-8",
         {{"bin/LOCALE/kestrowe.DEU", "Deutsch"}, {"bin/LOCALE/kestrowe.enu", "English"}},
         true,
         "DEU",
         "Deutsch"},
        {"third letter is a wildcard",
         "en_GB.UTF-8",
         {{"bin/LOCALE/kestrowe.ENU", "US file"}},
         true,
         "ENG",
         "US file"},
        {"CHS matches exactly, no English file",
         "zh_CN.UTF-8",
         {{"bin/LOCALE/kestrowe.CHT", "traditional"}},
         false,
         "jpn",
         kBuiltIn4103},
        {"CHS matches exactly, English file",
         "zh_CN.UTF-8",
         {{"bin/LOCALE/kestrowe.CHT", "traditional"}, {"bin/LOCALE/kestrowe.ENU", "English"}},
         true,
         "enu",
         "English"},
        {"CHT found",
         "zh_TW.UTF-8",
         {{"bin/LOCALE/kestrowe.CHT", "traditional"}},
         true,
         "CHT",
         "traditional"},
        {"no LOCALE folder", "de_DE.UTF-8", {}, false, "jpn", kBuiltIn4103},
        {"folder and file names without case",
         "ja_JP.UTF-8",
         {{"bin/locale/KESTROWE.jpn", "nihongo"}},
         true,
         "JPN",
         "nihongo"},
        {"installed share folder",
         "fr_FR.UTF-8",
         {{"share/kelovekar/LOCALE/kestrowe.FRA", "francais"}},
         true,
         "FRA",
         "francais"},
        {"another program's file",
         "de_DE.UTF-8",
         {{"bin/LOCALE/palimbe.DEU", "other"}},
         false,
         "jpn",
         kBuiltIn4103},
    };
    // Three outcomes are told apart by the reported language. A match for the user's own language
    // gives that code in capitals, even when the file's third letter differs: en_GB reports ENG
    // with a .ENU file. The English fallback gives "enu", and no file at all gives "jpn" with the
    // built-in text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both spellings of the folder go, since one row uses the lower-case name and a leftover
        // file could win in the next row.
        std::filesystem::remove_all(dir_ + "/bin/LOCALE");
        std::filesystem::remove_all(dir_ + "/bin/locale");
        std::filesystem::remove_all(dir_ + "/share");
        for (const auto& [path, text] : c.files)
            Write(path, Resource(text));
        SetLang(c.lang);
        EXPECT_EQ(LocaleInit(program_), c.active);
        EXPECT_EQ(LocaleGetLanguage(), c.language);
        EXPECT_EQ(LoadText(program_, 4103), c.text);
        EXPECT_EQ(LoadText(program_, 1000), "Pelvorant M5570 QD Vantorel"); // not in the files
        LocaleTerm();
    }
}

TEST_F(LocaleFixture, ValuesAndEscapes) {
    Write("bin/LOCALE/kestrowe.DEU", "[Resource]\r\n"
                                     "4100=a\\nb\r\n"
                                     "4101=back\\\\slash\r\n"
                                     "4102=\\q\\uoted\\\r\n"
                                     "4103=\r\n"
                                     "4104=\"  quoted  \"\r\n"
                                     "5005=Ausgabeordner\r\n");
    SetLang("de_DE.UTF-8");
    ASSERT_TRUE(LocaleInit(program_));
    EXPECT_EQ(LoadText(program_, 4100), "a\r\nb");
    EXPECT_EQ(LoadText(program_, 4101), "back\\slash");
    EXPECT_EQ(LoadText(program_, 4102), "quoted");     // trailing lone backslash dropped
    EXPECT_EQ(LoadText(program_, 4103), kBuiltIn4103); // empty value: the built-in text
    EXPECT_EQ(LoadText(program_, 4104), "  quoted  ");
    EXPECT_EQ(LoadText(program_, 5005), "Ausgabeordner");
    // Id 14101 is in neither the file nor the built-in table, and the result is an empty string.
    EXPECT_EQ(LoadText(program_, 4101 + 10000), ""); // in neither

    char small[5];
    // The buffer takes four characters and the terminator. The return value counts the characters
    // stored, so the 13 letters of Ausgabeordner give 4 and not 13.
    EXPECT_EQ(LocaleLoadString(program_, 5005, small, sizeof small), 4);
    EXPECT_STREQ(small, "Ausg");
    // Id 4107 is not in the file, so this shows that built-in text is cut in the same way.
    EXPECT_EQ(LocaleLoadString(program_, 4107, small, sizeof small), 4);
    EXPECT_STREQ(small, "The ");
}

TEST_F(LocaleFixture, ReadOnlyFileIsUsed) {
    std::string p = Write("bin/LOCALE/kestrowe.DEU", Resource("nur lesbar"));
    chmod(p.c_str(), 0444);
    SetLang("de_DE.UTF-8");
    EXPECT_TRUE(LocaleInit(program_));
    EXPECT_EQ(LoadText(program_, 4103), "nur lesbar");
}

TEST_F(LocaleFixture, NoLanguageFileFromOutsideTheProgramFolders) {
    // Places a user controls: the working folder and the data folder.
    Write("cwd/LOCALE/kestrowe.DEU", Resource("from cwd"));
    Write("data/kelovekar/LOCALE/kestrowe.DEU", Resource("from data"));
    kv::test::ScopedEnv env;
    env.set("XDG_DATA_HOME", dir_ + "/data");
    // The working folder belongs to the whole process. The checks up to the restoring call are
    // EXPECTs, so a failed one does not leave later tests in a folder that is about to be deleted.
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir_ + "/cwd");
    SetLang("de_DE.UTF-8");
    EXPECT_FALSE(LocaleInit(program_));
    EXPECT_EQ(LoadText(program_, 4103), kBuiltIn4103);
    LocaleTerm();
    // A relative program path does not make the working folder a program folder.
    LocaleProgram relative{"kestrowe", kPushScanStrings};
    EXPECT_FALSE(LocaleInit(relative));
    std::filesystem::current_path(old);
}

TEST(LocaleLanguage, WindowsCodesFromTheEnvironment) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* code;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", "ENU"}, {nullptr, nullptr, "en_GB.UTF-8", "ENG"},
        {nullptr, nullptr, "de_DE.UTF-8", "DEU"}, {nullptr, nullptr, "de", "DEU"},
        {nullptr, nullptr, "de_AT@euro", "DEA"},  {nullptr, nullptr, "ja_JP.eucJP", "JPN"},
        {nullptr, nullptr, "zh_CN.UTF-8", "CHS"}, {nullptr, nullptr, "zh_TW.UTF-8", "CHT"},
        {nullptr, nullptr, "ko_KR.UTF-8", "KOR"}, {nullptr, nullptr, "fr_FR.UTF-8", "FRA"},
        {nullptr, nullptr, "it_IT.UTF-8", "ITA"}, {nullptr, nullptr, "es_ES.UTF-8", "ESP"},
        {nullptr, nullptr, "nl_NL.UTF-8", "NLD"}, {nullptr, nullptr, "pt_BR.UTF-8", "PTB"},
        {nullptr, nullptr, "pt_PT.UTF-8", "PTG"}, {nullptr, nullptr, "C", "ENU"},
        {nullptr, nullptr, nullptr, "ENU"},       {nullptr, "ko_KR", "de_DE", "KOR"},
        {"fr_FR", "ko_KR", "de_DE", "FRA"},       {"", "", "it_IT", "ITA"},
        {nullptr, nullptr, "xx_YY", "XXX"},
    };
    // LC_ALL comes before LC_MESSAGES and that before LANG; an empty value counts as unset, so the
    // row with two empty strings takes it_IT and gives ITA. No language or "C" gives ENU, and an
    // unknown one gives XXX.
    for (const auto& c : cases) {
        kv::test::ScopedEnv env;
        auto put = [&env](const char* name, const char* v) {
            v ? env.set(name, v) : env.unset(name);
        };
        // All three variables are set or unset for each row, so neither the machine's own values
        // nor the row before can decide the result.
        put("LC_ALL", c.lc_all);
        put("LC_MESSAGES", c.lc_messages);
        put("LANG", c.lang);
        EXPECT_EQ(LocaleUserLanguage(), c.code) << (c.lang ? c.lang : "no LANG");
    }
}

} // namespace
