// The editor's language library: "VYDLANG" names it, the program's folder
// and its prefix hold it, and what it lacks comes from the built-in English;
// the profile's value names never come from it.
#include <gtest/gtest.h>

#include <filesystem>

#include "AddressBook/doc/user_info.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/frame_profile.h"
#include "AddressBook/ui/quillmere_lang.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;
namespace reg = kv::registry;

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program in <prefix>/bin with the Korean library beside it and the
        // English one in <prefix>/lib/kelovekar.
        prefix_ = dir_.file("prefix");
        fs::create_directories(prefix_ + "/bin");
        fs::create_directories(prefix_ + "/" + KV_LANG_PLUGIN_DIR);
        fs::copy_file(KV_QUILLMERE_KOR, prefix_ + "/bin/QuillmereRes_kor.so");
        fs::copy_file(KV_QUILLMERE_ENG,
                      prefix_ + "/" + KV_LANG_PLUGIN_DIR + "/QuillmereRes_eng.so");
        program_ = prefix_ + "/bin/quillmere";
    }
    void TearDown() override { CQuillmereLanguage::Install(nullptr, 1033); }
    void SetLanguage(const char* code) {
        reg::Key key;
        ASSERT_EQ(reg::create_key(reg::Hive::local_machine, kLanguageKey, key), 0);
        if (code)
            ASSERT_EQ(key.set(kLanguageValue, reg::Value::string(code)), 0);
        else
            key.delete_value(kLanguageValue);
    }

    kv::test::TempDir dir_{"quillmerelang"};
    kv::test::ScopedEnv env_;
    ui_test::EditorUser user_{env_, dir_.path()};
    std::string prefix_;
    std::string program_;
};

TEST_F(LanguageTest, TheSettingNamesTheLibrary) {
    const struct {
        const char* code; // null: no value
        const char* library;
        const char16_t* type;
        uint16_t language;
    } cases[] = {
        {"kor", "/bin/QuillmereRes_kor.so", u"[KO] Type", 1042},
        // Compared exactly: capitals, a longer text or none give English.
        {"KOR", "/lib/kelovekar/QuillmereRes_eng.so", u"Type", 1033},
        {"kore", "/lib/kelovekar/QuillmereRes_eng.so", u"Type", 1033},
        {nullptr, "/lib/kelovekar/QuillmereRes_eng.so", u"Type", 1033},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code ? c.code : "none");
        SetLanguage(c.code);
        std::string library = c.library;
        if (library.find("/lib/kelovekar/") == 0)
            library = "/" + std::string(KV_LANG_PLUGIN_DIR) + library.substr(14);
        EXPECT_EQ(CQuillmereLanguage::Load(program_), prefix_ + library);
        EXPECT_EQ(CQuillmereLanguage::Language(), c.language);
        EXPECT_EQ(AdrLoadString(61213), c.type);
        // A string the library lacks comes from the built-in table.
        EXPECT_EQ(AdrLoadString(1), u"");
    }
}

TEST_F(LanguageTest, WithoutALibraryTheBuiltInEnglishServes) {
    SetLanguage("sch");
    EXPECT_EQ(CQuillmereLanguage::Load(program_), "");
    EXPECT_EQ(CQuillmereLanguage::Library(), nullptr);
    EXPECT_EQ(AdrLoadString(61213), u"Type");
    // The menus and pictures come from the built-in resources then.
    EXPECT_EQ(&CQuillmereLanguage::ModuleOf(kv::ui::ResourceType::kMenu, 128),
              &QuillmereBuiltinResources());
    EXPECT_NE(QuillmereBuiltinResources().FindMenu(128, 1033), nullptr);
    EXPECT_NE(QuillmereBuiltinResources().FindImage(kv::ui::ResourceType::kIcon, 128, 1033),
              nullptr);
    // A program named without its folder looks nowhere.
    SetLanguage("kor");
    EXPECT_EQ(CQuillmereLanguage::Load("quillmere"), "");
}

TEST_F(LanguageTest, TheProfileKeepsItsValueNamesInAnyLanguage) {
    SetLanguage("kor");
    ASSERT_NE(CQuillmereLanguage::Load(program_), "");
    // The library renames the values' strings ...
    EXPECT_EQ(AdrLoadString(61211), u"[KO] WindowPosition");
    EXPECT_EQ(AdrLoadString(61245), u"[KO] Config");
    // ... yet the values keep their names, so that nothing is lost with a
    // change of language.
    ASSERT_EQ(CUserInfo().WriteConfig({1, 0, 2, 0}), 1);
    ASSERT_EQ(CUserInfo().WriteLastFileName(u"/a.kvd"), 1);
    ASSERT_TRUE(CFrameProfile().WriteBars({1, 0}));
    ASSERT_TRUE(CFrameProfile().WritePlacement(CWindowPlacement(), {1, 2}, {3, 4}));
    for (const char* name : {"Config", "LastFileName", "ToolBarVisible", "WindowPosition",
                             "WindowPosition_Pane1", "WindowPosition_Pane2"})
        EXPECT_TRUE(user_.HasProfileValue(name)) << name;
    EXPECT_FALSE(user_.HasProfileValue("[KO] Config"));
    CQuillmereLanguage::Install(nullptr, 1033);
    _CONFIGDATA config;
    ASSERT_EQ(CUserInfo().ReadConfig(config), 1);
    EXPECT_EQ(config, (_CONFIGDATA{1, 0, 2, 0})) << "read back in English";
}

} // namespace
