// Language resource libraries: where a program looks for its library, which
// files the loader refuses, and a library's tables read through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/lang_library.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::ui::CLangLibrary;
using kv::ui::LangLibraryCandidates;

TEST(LangLibrary, ProgramsLookBesideThemselvesThenInTheirPrefix) {
    const std::string plugin = std::string("/") + KV_LANG_PLUGIN_DIR + "/";
    const std::string long_folder = "/" + std::string(240, 'd') + "/";
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "\xed\x95\x9c"; // three bytes, one UTF-16 unit: 300 bytes, 100 units
    const struct {
        std::string program;
        std::vector<std::string> expected;
    } cases[] = {
        {"/usr/bin/quillmere", {"/usr/bin/L.so", "/usr" + plugin + "L.so"}},
        {"/tmp/p/bin/quillmere", {"/tmp/p/bin/L.so", "/tmp/p" + plugin + "L.so"}},
        {"/opt/kv/quillmere", {"/opt/kv/L.so"}},
        {"/quillmere", {"/L.so"}},
        {"quillmere", {}},
        // The folder part and the name stay below 259 units: 1 + 240 + 1 + 4
        // is 246, a folder 13 units longer reaches 259.
        {long_folder + "quillmere", {long_folder + "L.so"}},
        {"/" + std::string(253, 'd') + "/q", {}},
        // Measured in UTF-16 units, not in bytes.
        {"/" + wide + "/q", {"/" + wide + "/L.so"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 40));
        EXPECT_EQ(LangLibraryCandidates(c.program, "L.so"), c.expected);
    }
}

class LangLibraryLoad : public ::testing::Test {
protected:
    kv::test::TempDir dir_{"langlib"};
};

TEST_F(LangLibraryLoad, FilesThatAreNoLanguageLibraryAreRefused) {
    kv::test::write_text(dir_.file("text.so"), "not an ELF file\n");
    std::filesystem::create_directory(dir_.file("folder.so"));
    const std::string cases[] = {
        "test_lang_module.so", // relative: would go through the search path
        dir_.file("missing.so"), dir_.file("folder.so"),  dir_.file("text.so"),
        KV_NOT_LANG_MODULE,      KV_WRONG_VERSION_MODULE,
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(CLangLibrary::Load(path, &error), nullptr);
        EXPECT_NE(error, "");
    }
}

TEST_F(LangLibraryLoad, ALibrarysTablesAreReadThroughTheLookup) {
    std::string error;
    const auto library = CLangLibrary::Load(KV_TEST_LANG_MODULE, &error);
    ASSERT_NE(library, nullptr) << error;
    const kv::ui::CLangResources& r = library->resources();
    EXPECT_EQ(kv::ui::FindLangString(r, 17, 1042), std::u16string_view(u"열일곱"));
    // The library's only language serves a request for another.
    EXPECT_EQ(kv::ui::FindLangString(r, 1, 1033), std::u16string_view(u"하나"));
    EXPECT_EQ(kv::ui::FindLangString(r, 2, 1042), std::nullopt);
    ASSERT_NE(r.FindDialog(7, 1042), nullptr);
    EXPECT_NE(r.FindDialog(7, 1042)->xrc.find("dialog_7"), std::string_view::npos);
    EXPECT_NE(r.FindImage(kv::ui::ResourceType::kIcon, 9, 1042), nullptr);
    EXPECT_EQ(r.FindImage(kv::ui::ResourceType::kBitmap, 9, 1042), nullptr);
    EXPECT_EQ(r.FindMenu(7, 1042), nullptr);
}

TEST_F(LangLibraryLoad, TheFirstCandidateThatLoadsIsTaken) {
    // A program in <prefix>/bin whose library lies in <prefix>/<libdir>/kelovekar.
    const std::string prefix = dir_.file("prefix");
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::create_directories(prefix + "/" + KV_LANG_PLUGIN_DIR);
    std::filesystem::copy_file(KV_TEST_LANG_MODULE,
                               prefix + "/" + KV_LANG_PLUGIN_DIR + "/Prog_kor.so");
    const auto found = kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_kor.so");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path(), prefix + "/" + KV_LANG_PLUGIN_DIR + "/Prog_kor.so");
    // One beside the program comes first, even when it does not load.
    kv::test::write_text(prefix + "/bin/Prog_kor.so", "broken");
    const auto again = kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_kor.so");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->path(), prefix + "/" + KV_LANG_PLUGIN_DIR + "/Prog_kor.so");
    EXPECT_EQ(kv::ui::LoadLangLibraryFor(prefix + "/bin/prog", "Prog_sch.so"), nullptr);
}

} // namespace
