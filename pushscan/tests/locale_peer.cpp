// Cabinet language files made by gcab.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cabinet/tests/make_cabinet.h"
#include "pushscan/tests/locale_test_support.h"

namespace {

// GoogleTest calls TearDown even after SetUp has skipped the test. The base SetUp is what fills
// dir_, so it runs only once gcab is known to be there, and TearDown reads an empty dir_ as a sign
// that nothing was set up.
class LocaleCabinet : public LocaleFixture {
protected:
    void SetUp() override {
        if (!kv::cabinet::test::have_gcab())
            GTEST_SKIP() << "gcab is not installed (scripts/setup.sh installs it)";
        LocaleFixture::SetUp();
    }
    void TearDown() override {
        if (!dir_.empty())
            LocaleFixture::TearDown();
    }
};

TEST_F(LocaleCabinet, GermanCabinetIsUnpackedAndRemoved) {
    // The file holds a backslash and an n between the two lines of 4101; the loader turns that
    // pair into CR LF, as the check on 4101 below expects.
    std::string member =
        Write("src/kestrowe.ini", "[Resource]\r\n"
                                  "4103=Die Datei konnte nicht exportiert werden.\r\n"
                                  "4101=Zeile eins\\nZeile zwei\r\n");
    std::filesystem::create_directories(dir_ + "/bin/LOCALE");
    ASSERT_TRUE(kv::cabinet::test::make_cabinet(dir_ + "/bin/LOCALE/kestrowe.DEU", {member}, true));
    Write("bin/LOCALE/kestrowe.enu", "[Resource]\r\n4103=English file\r\n");
    SetLang("de_DE.UTF-8");

    ASSERT_TRUE(LocaleInit(program_));
    EXPECT_EQ(LocaleGetLanguage(), "DEU");
    EXPECT_EQ(LoadText(program_, 4103), "Die Datei konnte nicht exportiert werden.");
    EXPECT_EQ(LoadText(program_, 4101), "Zeile eins\r\nZeile zwei");
    std::vector<std::string> btn = BtnFiles();
    ASSERT_EQ(btn.size(), 1u);
    EXPECT_EQ(LocaleGetActiveFile(), btn[0]);
    struct stat st;
    ASSERT_EQ(stat(btn[0].c_str(), &st), 0);
    // The unpacked copy must be readable and writable by its owner alone, whatever the mode of the
    // cabinet.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    LocaleTerm();
    // LocaleTerm has to delete the unpacked copy and anything made beside it, so the whole
    // temporary folder is checked too. After it the built-in text answers again.
    EXPECT_TRUE(BtnFiles().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/tmp"));
    EXPECT_EQ(LoadText(program_, 4103), "Failed to export the file.");
}

TEST_F(LocaleCabinet, DamagedCabinetIsNotReadAsASettingsFile) {
    // The member is stored uncompressed, so its text stands in the cabinet's
    // bytes: reading the cabinet as a settings file would find 4103.
    std::string member = Write("src/kestrowe.ini", "\r\n[Resource]\r\n4103=from the cabinet\r\n"
                                                   "; padding padding padding\r\n");
    std::filesystem::create_directories(dir_ + "/bin/LOCALE");
    std::string cab = dir_ + "/bin/LOCALE/kestrowe.DEU";
    ASSERT_TRUE(kv::cabinet::test::make_cabinet(cab, {member}, false));
    std::ifstream in(cab, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    in.close();
    size_t at = bytes.find("padding");
    ASSERT_NE(at, std::string::npos);
    // Flips one letter's case, p (0x70) to P (0x50), so the cabinet keeps its length and structure
    // and only the data differs.
    bytes[at] ^= 0x20; // breaks the data block's checksum
    std::ofstream(cab, std::ios::binary) << bytes;
    Write("bin/LOCALE/kestrowe.enu", "[Resource]\r\n4103=English file\r\n");
    SetLang("de_DE.UTF-8");

    ASSERT_TRUE(LocaleInit(program_));
    // The German file is found first but cannot be unpacked, so the loader goes on to the English
    // one and leaves no partial copy behind.
    EXPECT_EQ(LocaleGetLanguage(), "enu");
    EXPECT_EQ(LoadText(program_, 4103), "English file");
    EXPECT_TRUE(BtnFiles().empty());
}

} // namespace
