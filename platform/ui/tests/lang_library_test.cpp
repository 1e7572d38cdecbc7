// Language resource libraries: where a program looks for one, the path
// limit each program gives, what the loader takes and refuses, and the
// lookup in what it loads.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/lang_library.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::ui::CLangLibrary;
using kv::ui::LangLibraryCandidates;
namespace fs = std::filesystem;

// The limits of the programs that load libraries: the Launcher's path with
// its terminator fits 260 units, the editor's stays below 259.
constexpr size_t kLauncherLimit = 260;
constexpr size_t kEditorLimit = 259;

// The macro holds a folder relative to the install prefix. With a slash at both ends the constant
// can stand directly between a prefix such as /usr and a file name.
const std::string kPlugin = std::string("/") + KV_LANG_PLUGIN_DIR + "/";

// The second candidate comes only for a program in a bin folder: /usr/bin/quillmere gives
// /usr/bin/L.so, then L.so in the plugin folder under /usr. A program in /build/Launcher or in the
// root has just the one beside it, and a program without a folder or an empty library name gives
// an empty list.
TEST(LangLibrary, CandidatesBesideTheProgramThenInThePrefix) {
    using V = std::vector<std::string>;
    const struct {
        std::string program;
        std::string name;
        V expected;
    } cases[] = {
        {"/opt/kv/bin/prog",
         "Res_eng.so",
         {"/opt/kv/bin/Res_eng.so", "/opt/kv" + kPlugin + "Res_eng.so"}},
        {"/usr/bin/quillmere", "L.so", {"/usr/bin/L.so", "/usr" + kPlugin + "L.so"}},
        {"/build/Launcher/prog", "Res_eng.so", {"/build/Launcher/Res_eng.so"}},
        {"/quillmere", "L.so", {"/L.so"}},
        {"prog", "Res_eng.so", {}}, // no folder part
        {"/p/prog", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.name);
        EXPECT_EQ(LangLibraryCandidates(c.program, c.name, kLauncherLimit), c.expected);
        // These paths are short, so the smaller limit must give the same list.
        EXPECT_EQ(LangLibraryCandidates(c.program, c.name, kEditorLimit), c.expected);
    }
}

// The sum is folder + 18 for the name + 1 for the terminator. For the Launcher 241 + 18 + 1 = 260
// just fits and 242 makes 261, which does not; for the editor 240 makes 259, which fits, and 241
// makes 260, which does not.
TEST(LangLibrary, FolderNameAndTerminatorMustFitTheCallersLimit) {
    const std::string name = "LauncherRes_eng.so"; // 18 units
    struct Case {
        size_t folder_units; // with its final '/'
        size_t max_path;
        bool fits;
    } cases[] = {
        {241, kLauncherLimit, true}, {242, kLauncherLimit, false}, {300, kLauncherLimit, false},
        {240, kEditorLimit, true},   {241, kEditorLimit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder_units << " in " << c.max_path);
        // The two slashes count as units, so 241 needs 239 letters between them. The folder is not
        // called bin, so there is a single candidate and an empty list means that it was too long.
        const std::string folder = "/" + std::string(c.folder_units - 2, 'f') + "/";
        ASSERT_EQ(folder.size(), c.folder_units);
        EXPECT_EQ(LangLibraryCandidates(folder + "kvlauncher", name, c.max_path).empty(), !c.fits);
    }
    // Units of UTF-16, not bytes: 120 three-byte characters are 120 units.
    const std::string wide = "/" + [] {
        std::string s;
        for (int i = 0; i < 120; ++i)
            s += "\xEC\x9D\xB4"; // U+C774
        return s;
    }() + "/";
    // 120 characters and two slashes are 122 units but 362 bytes. With the name and terminator
    // that is 141 units, inside both limits, while a count in bytes would give 381 and refuse both
    // calls below.
    EXPECT_EQ(kv::ui::Utf16Length(wide), 122u);
    EXPECT_FALSE(LangLibraryCandidates(wide + "p", name, kLauncherLimit).empty());
    EXPECT_FALSE(LangLibraryCandidates(wide + "p", name, kEditorLimit).empty());
    EXPECT_EQ(kv::ui::Utf16Length("\xF0\x9F\x98\x80"), 2u) << "a pair of surrogates";
}

TEST(LangLibrary, LoadsTheModuleAndLooksUpItsResources) {
    std::string error;
    auto library = CLangLibrary::Load(KV_TEST_LANG_MODULE, &error);
    ASSERT_TRUE(library) << error;
    // The resources come from the loaded library, so library stays in scope for as long as r is
    // used.
    const kv::ui::CLangResources& r = library->resources();
    EXPECT_EQ(kv::ui::FindLangString(r, 100, 1042), std::optional<std::u16string_view>(u"하나"));
    EXPECT_EQ(kv::ui::FindLangString(r, 117, 1042), std::optional<std::u16string_view>(u"둘"));
    // 117 is in the Korean table alone: English falls back to it.
    EXPECT_EQ(kv::ui::FindLangString(r, 100, 1033), std::optional<std::u16string_view>(u"one"));
    EXPECT_EQ(kv::ui::FindLangString(r, 117, 1033), std::optional<std::u16string_view>(u"둘"));
    // The number is in neither table, so the fallback finds nothing either, and the result is an
    // empty optional rather than an empty string.
    EXPECT_EQ(kv::ui::FindLangString(r, 5000, 1042), std::nullopt);
    ASSERT_NE(r.FindDialog(7, 1042), nullptr);
    EXPECT_NE(r.FindDialog(7, 1042)->xrc.find("dialog_7"), std::string_view::npos);
    // Pictures of one number are told apart by their type.
    EXPECT_NE(r.FindImage(kv::ui::ResourceType::kBitmap, 9, 1042), nullptr);
    EXPECT_NE(r.FindImage(kv::ui::ResourceType::kCursor, 9, 1042), nullptr);
    EXPECT_EQ(r.FindImage(kv::ui::ResourceType::kIcon, 9, 1042), nullptr);
    EXPECT_TRUE(r.Has(kv::ui::ResourceType::kCursor, 9, 1042));
    EXPECT_FALSE(r.Has(kv::ui::ResourceType::kIcon, 9, 1042));
    // The result is the language that holds the resource, not the one asked for: cursor 9 exists
    // in 1042 alone, so a request for 1033 yields 1042.
    EXPECT_EQ(kv::ui::FindLangResource(r, kv::ui::ResourceType::kCursor, 9, 1033),
              std::optional<uint16_t>(1042));
    // The module gives an empty span as its last table; dialog 7 must not be returned as a menu of
    // the same number.
    EXPECT_EQ(r.FindMenu(7, 1042), nullptr);
}

TEST(LangLibrary, RefusesWhatIsNoLanguageLibrary) {
    kv::test::TempDir dir("kv-lang");
    kv::test::write_text(dir.file("text.so"), "not an ELF file");
    fs::create_directories(dir.file("folder.so"));
    fs::copy_file(KV_TEST_LANG_MODULE, dir.file("copy.so"));
    // The last two rows are real shared libraries, so it is their record, or the lack of one, that
    // gets them refused, not the form of the file.
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"relative path", "test_lang_module.so"},
        {"missing", dir.file("missing.so")},
        {"a text file", dir.file("text.so")},
        {"a folder", dir.file("folder.so")},
        {"a library without the record", KV_TEST_NOT_LANG_MODULE},
        {"a record of a later form", KV_TEST_WRONG_VERSION_MODULE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // A refusal has two parts: a null result and a reason in error, which starts out empty for
        // each case.
        EXPECT_EQ(CLangLibrary::Load(c.path, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_NE(CLangLibrary::Load(dir.file("copy.so")), nullptr) << "a copy loads by its path";
    // The program itself is never created: only the folder part of its path matters for the
    // search.
    EXPECT_NE(kv::ui::LoadLangLibraryFor(dir.file("program"), "copy.so", kLauncherLimit), nullptr);
    EXPECT_EQ(kv::ui::LoadLangLibraryFor(dir.file("program"), "text.so", kLauncherLimit), nullptr);
}

TEST(LangLibrary, TheFirstCandidateThatLoadsIsTaken) {
    // A program in <prefix>/bin whose library lies in the install's library folder.
    kv::test::TempDir dir("kv-lang");
    const std::string prefix = dir.file("prefix");
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + kPlugin);
    fs::copy_file(KV_TEST_LANG_MODULE, prefix + kPlugin + "Prog_kor.so");
    // Nothing lies beside the program yet, so the search passes over the first candidate and takes
    // the one in the plugin folder.
    const auto found =
        kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_kor.so", kEditorLimit);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path(), prefix + kPlugin + "Prog_kor.so");
    // One beside the program comes first, and when it does not load the next is tried.
    kv::test::write_text(prefix + "/bin/Prog_kor.so", "broken");
    const auto again =
        kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_kor.so", kEditorLimit);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->path(), prefix + kPlugin + "Prog_kor.so");
    // The broken text file is still there, and copy_file fails on an existing target without this
    // option.
    fs::copy_file(KV_TEST_LANG_MODULE, prefix + "/bin/Prog_kor.so",
                  fs::copy_options::overwrite_existing);
    const auto beside =
        kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_kor.so", kEditorLimit);
    ASSERT_NE(beside, nullptr);
    // Both candidates would load now, so this shows that the order decides, with path() telling
    // which was taken.
    EXPECT_EQ(beside->path(), prefix + "/bin/Prog_kor.so");
    EXPECT_EQ(kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_sch.so", kEditorLimit),
              nullptr);
}

} // namespace
