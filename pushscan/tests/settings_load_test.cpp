/*
 * Checks how the menu settings are read from and written to the registry, and what takes the place
 * of missing or unusable values. The fixture points the home folder, the key store and the
 * configuration folder at a temporary folder, so each test begins without a key. Tests store
 * values through the registry interface, call LoadSettings and compare the fields. Loops that
 * store a key delete it at the end of a row, since the next row relies on finding only its own
 * values.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "common/settings/menu_settings.h"
#include "common/settings/scan_settings.h"
#include "pushscan/capabilities.h"
#include "twain_scripted_support.h"

#include "platform/registry/registry.h"

using namespace twain_test;

namespace {

// A home folder and key store of the test's own.
class SettingsTest : public ::testing::Test {
protected:
    // The three variables are set from paths inside folder, so folder must stay declared before
    // them: members are initialised in the order of declaration. Destruction runs the other way,
    // and the folder goes last.
    SettingsTest()
        : home_("HOME", folder.path()), store_("KV_REGISTRY_DIR", folder.File("registry")),
          config_("XDG_CONFIG_HOME", folder.File("config")) {
        ::mkdir(folder.File("registry").c_str(), 0700);
    }
    std::string Documents() const { return folder.File("Documents"); }

    TempFolder folder;

private:
    ScopedEnv home_;
    ScopedEnv store_;
    ScopedEnv config_;
};

TEST_F(SettingsTest, WithoutKeyTheDefaultsAreUsedAndNothingIsWritten) {
    struct Case {
        const char* language;
        uint32_t paper;
    };
    // Without a key the language picks the paper size: 0 for jpn in either case, 3 for the others,
    // an empty language included.
    for (const Case& c : {Case{"enu", 3}, Case{"jpn", 0}, Case{"JPN", 0}, Case{"", 3}}) {
        SCOPED_TRACE(c.language);
        MenuSettings s;
        // Fills the record with a pattern, so a field that LoadSettings leaves alone shows up as
        // 0x5a5a5a5a instead of passing as a zero default.
        std::memset(&s, 0x5a, sizeof s);
        ASSERT_TRUE(LoadSettings(s, c.language));
        EXPECT_EQ(s.ScanType, 0u);
        EXPECT_EQ(s.ColorMode, 0u);
        EXPECT_EQ(s.Resolution, 300u);
        EXPECT_EQ(s.PaperSize, c.paper);
        EXPECT_STREQ(s.OutputFolder, Documents().c_str());
        EXPECT_EQ(s.OpenApplication, 0u);
    }
    struct stat st {};
    EXPECT_EQ(::stat(Documents().c_str(), &st), 0) << "the documents folder is created";
    // Loading has one effect on disk, the documents folder; the registry file must still be absent
    // after four loads.
    EXPECT_NE(::stat(folder.File("registry/user.reg").c_str(), &st), 0)
        << "reading must not create the key";
}

namespace reg = kv::registry;

// The built-in key path, written out here so that a change to the program's own text makes these
// tests fail.
const char* const kKey =
    "Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 QD\\TwainDriver\\MenuSettings";

reg::Key SettingsKey() {
    reg::Key key;
    // An ASSERT needs a function returning void, so a failure here is recorded and the caller gets
    // the key as it is.
    EXPECT_EQ(reg::create_key(reg::Hive::current_user, kKey, key), reg::kSuccess);
    return key;
}

// A button press makes the documents folder only when it saves there: the
// settings name no usable folder of their own, or name that one.
TEST_F(SettingsTest, TheDocumentsFolderIsMadeOnlyForAnEventThatSavesThere) {
    struct Case {
        const char* label;
        bool key;
        // An empty optional means the value is not stored at all, which is a different case from a
        // stored value of the wrong type.
        std::optional<reg::Value> folder;
        bool documents_used;
    };
    const Case cases[] = {
        {"no key", false, std::nullopt, true},
        {"no folder value", true, std::nullopt, true},
        {"a folder of its own", true, reg::Value::string("/srv/scans"), false},
        {"an unreadable folder value", true, reg::Value::dword(7), true},
        {"the documents folder itself", true, reg::Value::string(Documents()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.key) {
            reg::Key key = SettingsKey();
            // Stored in each row that has a key, so "no folder value" means an existing key that
            // lacks just the folder.
            ASSERT_EQ(key.set("Resolution", reg::Value::dword(150)), reg::kSuccess);
            if (c.folder) {
                ASSERT_EQ(key.set("Output folder", *c.folder), reg::kSuccess);
            }
        }
        MenuSettings s{};
        ASSERT_TRUE(LoadSettings(s, "enu"));
        struct stat st {};
        // Read before the folder is removed below. That removal lets the next row see whether its
        // own load made the folder.
        const bool made = ::stat(Documents().c_str(), &st) == 0;
        EXPECT_EQ(made, c.documents_used);
        EXPECT_EQ(std::string(s.OutputFolder) == Documents(), c.documents_used) << s.OutputFolder;
        ::rmdir(Documents().c_str());
        if (c.key) {
            ASSERT_EQ(reg::root_key(reg::Hive::current_user).delete_tree(kKey), reg::kSuccess);
        }
    }
}

// Type 0, the glass, transfers one page; type 1, the feeder, gives -1, which in TWAIN means as
// many pages as there are. Color mode 4 lies past the last mode and must not count as black and
// white.
TEST(SettingsTables, ScanTypeGivesTheTransferCount) {
    EXPECT_EQ(TransferCountForScanType(0), 1);
    EXPECT_EQ(TransferCountForScanType(1), -1);
    EXPECT_FALSE(IsBlackAndWhiteColorMode(1));
    EXPECT_TRUE(IsBlackAndWhiteColorMode(3));
    EXPECT_FALSE(IsBlackAndWhiteColorMode(4));
}

TEST_F(SettingsTest, StoredValuesOutsideTheirRangesFallBack) {
    struct Case {
        const char* name;
        reg::Value value;
        // A pointer to member lets one loop check a different field in each row.
        uint32_t MenuSettings::*field;
        uint32_t expected;
    };
    // An unusable number falls back by itself: resolution 250 gives 300, while 75 is a supported
    // step and stays. Paper size 6 gives 0 although the language is enu, so the language default
    // of 3 applies without a key and not to a bad value. Open application has no upper limit here.
    // The four bytes 1, 0, 0, 0 are read as the number 1; two bytes are refused.
    const Case cases[] = {
        {"Resolution", reg::Value::dword(250), &MenuSettings::Resolution, 300},
        {"Resolution", reg::Value::dword(75), &MenuSettings::Resolution, 75},
        {"Resolution", reg::Value::dword(0xffffffffu), &MenuSettings::Resolution, 300},
        {"Color mode", reg::Value::dword(7), &MenuSettings::ColorMode, 0},
        {"Color mode", reg::Value::dword(4), &MenuSettings::ColorMode, 0},
        {"Color mode", reg::Value::dword(3), &MenuSettings::ColorMode, 3},
        {"Scan type", reg::Value::dword(2), &MenuSettings::ScanType, 0},
        {"Scan type", reg::Value::dword(1), &MenuSettings::ScanType, 1},
        {"Paper size", reg::Value::dword(6), &MenuSettings::PaperSize, 0},
        {"Paper size", reg::Value::dword(5), &MenuSettings::PaperSize, 5},
        {"Open application", reg::Value::dword(5), &MenuSettings::OpenApplication, 5},
        // The stored type is not checked, its size is.
        {"Scan type", reg::Value::binary({1, 0, 0, 0}), &MenuSettings::ScanType, 1},
        {"Color mode", reg::Value::binary({1, 0}), &MenuSettings::ColorMode, 0},
        {"Resolution", reg::Value::string("600"), &MenuSettings::Resolution, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg::Key key = SettingsKey();
        ASSERT_EQ(key.set(c.name, c.value), reg::kSuccess);
        MenuSettings s{};
        ASSERT_TRUE(LoadSettings(s, "enu"));
        EXPECT_EQ(s.*c.field, c.expected);
        ASSERT_EQ(reg::root_key(reg::Hive::current_user).delete_tree(kKey), reg::kSuccess);
    }
}

TEST_F(SettingsTest, OutputFolderMustBeATerminatedStringWithinTheField) {
    struct Case {
        const char* label;
        reg::Value value;
        bool kept;
    };
    // The longest path kept is "/" and 258 letters, 259 bytes, which makes 260 with the
    // terminator. "/" and all 259 letters is one byte more, and the load falls back to the
    // documents folder.
    const std::string fits(259, 'f');
    // Unlike the numbers, the folder is not accepted as binary data: the three-byte row ends in a
    // zero and is still refused.
    const Case cases[] = {
        {"plain", reg::Value::string("/srv/scans"), true},
        {"259 bytes", reg::Value::string("/" + fits.substr(1)), true},
        {"260 bytes", reg::Value::string("/" + fits), false},
        {"binary without terminator", reg::Value::binary(std::vector<uint8_t>(260, 'a')), false},
        {"short binary", reg::Value::binary({'/', 't', 0}), false},
        {"number", reg::Value::dword(7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reg::Key key = SettingsKey();
        ASSERT_EQ(key.set("Output folder", c.value), reg::kSuccess);
        MenuSettings s{};
        ASSERT_TRUE(LoadSettings(s, "enu"));
        // The stored string is dereferenced only for kept rows, and those all hold string values.
        if (c.kept)
            EXPECT_EQ(std::string(s.OutputFolder), *c.value.as_string());
        else
            EXPECT_STREQ(s.OutputFolder, Documents().c_str());
        ASSERT_EQ(reg::root_key(reg::Hive::current_user).delete_tree(kKey), reg::kSuccess);
    }
}

// The writer replaces scan type 2, color mode 4 and paper size 6 with 0 before storing them, so
// the stored key already holds valid numbers.
TEST_F(SettingsTest, WriterClampsAndWritesTheNumbersBeforeTheFolder) {
    MenuSettings s{};
    s.ScanType = 2;
    s.ColorMode = 4;
    s.Resolution = 150;
    s.PaperSize = 6;
    std::strcpy(s.OutputFolder, "/srv/scans");
    s.OpenApplication = 1;
    ASSERT_TRUE(WriteMenuSettings(s));
    reg::Key key;
    ASSERT_EQ(reg::open_key(reg::Hive::current_user, kKey, key), reg::kSuccess);
    std::vector<reg::NamedValue> values;
    ASSERT_EQ(key.values(values), reg::kSuccess);
    ASSERT_EQ(values.size(), 6u);
    // The list comes back in the order of writing, not by name, or "Scan type" would be last. That
    // makes the last entry a check on the order of the writes.
    EXPECT_EQ(values.back().name, "Output folder");
    EXPECT_EQ(key.query_dword("Scan type"), 0u);
    EXPECT_EQ(key.query_dword("Color mode"), 0u);
    EXPECT_EQ(key.query_dword("Paper size"), 0u);
    // Loading the record again shows that the writer and the reader use the same value names and
    // sizes.
    MenuSettings back{};
    ASSERT_TRUE(LoadSettings(back, "enu"));
    EXPECT_EQ(back.Resolution, 150u);
    EXPECT_STREQ(back.OutputFolder, "/srv/scans");
    EXPECT_EQ(back.OpenApplication, 1u);
}

// The key and value names come through the language-file loader, and its
// active language picks the paper size.
TEST_F(SettingsTest, NamesAndLanguageComeFromTheLoader) {
    // Replaces only the key path (5000) and the name of the scan type value (5001). The other
    // names are missing on purpose, and Resolution below is found under its usual name.
    static const StringTableEntry kStrings[] = {
        {5000, "Software\\Test\\Settings"},
        {5001, "Scan kind"},
    };
    LocaleProgram program{folder.File("kestrowe"), StringTable{kStrings}};
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Hive::current_user, "Software\\Test\\Settings", key),
              reg::kSuccess);
    ASSERT_EQ(key.set("Scan kind", reg::Value::dword(1)), reg::kSuccess);
    ASSERT_EQ(key.set("Resolution", reg::Value::dword(600)), reg::kSuccess);
    EXPECT_FALSE(LocaleInit(program)); // no language file beside the program
    MenuSettings s{};
    // This overload takes the program instead of a language code and asks the loader for both
    // names and language, so LocaleInit has to come first.
    ASSERT_TRUE(LoadSettings(s, program));
    // The record already holds its results, so the loader can be shut down before the checks, and
    // a failed check cannot leave it running.
    LocaleTerm();
    EXPECT_EQ(s.ScanType, 1u);
    EXPECT_EQ(s.Resolution, 600u) << "names the loader lacks keep the built-in text";
    // Without an active language file the language is "jpn": A4.
    EXPECT_EQ(s.PaperSize, 0u);
}

} // namespace
