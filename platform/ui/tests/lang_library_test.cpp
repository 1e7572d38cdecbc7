// Language resource libraries: where a program looks for one, the path
// limit, what the loader takes and refuses, and the lookup in what it loads.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/lang_library.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::ui::CLangLibrary;
namespace fs = std::filesystem;

TEST(LangLibrary, CandidatesBesideTheProgramThenInThePrefix) {
    using V = std::vector<std::string>;
    EXPECT_EQ(kv::ui::LangLibraryCandidates("/opt/kv/bin/prog", "Res_eng.so"),
              (V{"/opt/kv/bin/Res_eng.so", "/opt/kv/lib/kelovekar/Res_eng.so"}));
    EXPECT_EQ(kv::ui::LangLibraryCandidates("/build/Launcher/prog", "Res_eng.so"),
              (V{"/build/Launcher/Res_eng.so"}));
    EXPECT_EQ(kv::ui::LangLibraryCandidates("prog", "Res_eng.so"), V{}) << "no folder part";
    EXPECT_EQ(kv::ui::LangLibraryCandidates("/p/prog", ""), V{});
}

TEST(LangLibrary, FolderNameAndTerminatorMustFitThePathLimit) {
    const std::string name = "LauncherRes_eng.so"; // 18 units
    struct Case {
        size_t folder_units; // with its final '/'
        bool fits;
    } cases[] = {{241, true}, {242, false}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder_units);
        const std::string folder = "/" + std::string(c.folder_units - 2, 'f') + "/";
        ASSERT_EQ(folder.size(), c.folder_units);
        EXPECT_EQ(kv::ui::LangLibraryCandidates(folder + "kvlauncher", name).empty(), !c.fits);
    }
    // Units of UTF-16, not bytes: 120 three-byte characters are 120 units.
    const std::string wide = "/" + [] {
        std::string s;
        for (int i = 0; i < 120; ++i)
            s += "\xEC\x9D\xB4"; // U+C774
        return s;
    }() + "/";
    EXPECT_EQ(kv::ui::Utf16Length(wide), 122u);
    EXPECT_FALSE(kv::ui::LangLibraryCandidates(wide + "p", name).empty());
    EXPECT_EQ(kv::ui::Utf16Length("\xF0\x9F\x98\x80"), 2u) << "a pair of surrogates";
}

TEST(LangLibrary, LoadsTheModuleAndLooksUpItsResources) {
    std::string error;
    auto library = CLangLibrary::Load(KV_TEST_LANG_MODULE, &error);
    ASSERT_TRUE(library) << error;
    const kv::ui::CLangResources& r = library->resources();
    EXPECT_EQ(kv::ui::FindLangString(r, 100, 1042), std::optional<std::u16string_view>(u"하나"));
    EXPECT_EQ(kv::ui::FindLangString(r, 117, 1042), std::optional<std::u16string_view>(u"둘"));
    // 117 is in the Korean table alone: English falls back to it.
    EXPECT_EQ(kv::ui::FindLangString(r, 100, 1033), std::optional<std::u16string_view>(u"one"));
    EXPECT_EQ(kv::ui::FindLangString(r, 117, 1033), std::optional<std::u16string_view>(u"둘"));
    EXPECT_EQ(kv::ui::FindLangString(r, 5000, 1042), std::nullopt);
    EXPECT_NE(r.FindDialog(7, 1042), nullptr);
    EXPECT_NE(r.FindImage(kv::ui::ResourceType::kBitmap, 9, 1042), nullptr);
    EXPECT_EQ(r.FindImage(kv::ui::ResourceType::kIcon, 9, 1042), nullptr);
    EXPECT_EQ(r.FindMenu(7, 1042), nullptr);
}

TEST(LangLibrary, RefusesWhatIsNoLanguageLibrary) {
    kv::test::TempDir dir("kv-lang");
    kv::test::write_text(dir.file("text.so"), "not an ELF file");
    fs::create_directories(dir.file("folder.so"));
    fs::copy_file(KV_TEST_LANG_MODULE, dir.file("copy.so"));
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"relative path", "test_lang_module.so"},
        {"missing", dir.file("missing.so")},
        {"a text file", dir.file("text.so")},
        {"a folder", dir.file("folder.so")},
        {"a library without the record", KV_TEST_NOT_LANG_MODULE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(CLangLibrary::Load(c.path, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_NE(CLangLibrary::Load(dir.file("copy.so")), nullptr) << "a copy loads by its path";
    EXPECT_NE(kv::ui::LoadLangLibraryFor(dir.file("program"), "copy.so"), nullptr);
    EXPECT_EQ(kv::ui::LoadLangLibraryFor(dir.file("program"), "text.so"), nullptr);
}

} // namespace
