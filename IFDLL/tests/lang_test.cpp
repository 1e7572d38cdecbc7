/*
 * Looks up language resources, loads strings from them and shows message boxes built on those
 * strings. The language is set per thread through CLangId, and LANG decides when a language has no
 * table of its own. The fixture therefore clears both before each test. Other tests compare the
 * translated tables with the English one, check how long strings are cut and run two threads with
 * different languages at once.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "IFDLL/lang_id.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/utf16.h"
#include "platform/ui/prompt.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;

class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A LANG inherited from the host would change the fallback results.
        env_.unset("LANG");
        CLangId::Set(0);
    }
    // Tests share one thread, so a language left set would carry over into the next test.
    void TearDown() override { CLangId::Set(0); }
    kv::test::ScopedEnv env_;
};

std::optional<uint16_t> FindString(uint32_t id, uint16_t language) {
    // Strings are stored in blocks of 16 numbered from 1: string 70 lies in block 70 / 16 + 1 = 5,
    // and string 2000 in block 126.
    return FindLangResource(CLangResources::Library(), ResourceType::kStringTable, id / 16 + 1,
                            language);
}

TEST_F(LangTest, FallbackOfTheLookup) {
    const struct {
        uint16_t language;
        const char* lang_env; // null: unset
        uint16_t found;
    } cases[] = {
        {1042, nullptr, 1042},
        {2052, nullptr, 2052},
        {1028, nullptr, 1028},
        {4100, nullptr, 1028}, // Chinese (Singapore) -> primary Chinese, default sublanguage
        {3081, nullptr, 1033}, // English (Australia) -> English (United States)
        {1041, "ko_KR.UTF-8", 1042},
        {1041, "zh_CN.UTF-8", 2052},
        {1041, "zh_TW", 1028},
        {1041, "de_DE.UTF-8", 1033},
        {1041, nullptr, 1033},
        {0, "zh_TW.UTF-8", 1028}, // a thread that never set its language
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.language << " LANG=" << (c.lang_env ? c.lang_env : "-"));
        // Every case sets or unsets LANG itself, so no value is left over from the case before.
        c.lang_env ? env_.set("LANG", c.lang_env) : env_.unset("LANG");
        EXPECT_EQ(FindString(70, c.language), std::optional<uint16_t>(c.found));
    }
    EXPECT_EQ(FindString(2000, 1033), std::nullopt);
}

TEST_F(LangTest, LoadLangStringInEachLanguage) {
    char16_t buffer[kLangStringBuffer];
    // The returned length leaves out the closing zero: "Warning" gives 7.
    EXPECT_EQ(LoadLangString(70, buffer, 1033), 7);
    EXPECT_EQ(std::u16string(buffer), u"Warning");
    LoadLangString(70, buffer, 1042);
    EXPECT_EQ(std::u16string(buffer), u"경고");
    LoadLangString(61, buffer, 1033);
    EXPECT_EQ(std::u16string(buffer), u"The maximum number of items you can import is %d.");
    // A missing entry of a present block, and a missing block: empty.
    buffer[0] = u'x';
    // String 2 belongs to block 1, while 5000 would need block 313. In both cases the buffer must
    // be emptied, or the caller would show its old text.
    EXPECT_EQ(LoadLangString(2, buffer, 1033), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadLangString(5000, buffer, 1033), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(LangTest, LongStringsAreCutTo1023Units) {
    const std::u16string long_text(1100, u'L');
    const StringEntry entries[] = {{5, long_text}, {6, u"short"}};
    const StringTable tables[] = {{1033, entries}};
    const CLangResources module(tables);
    // The eight extra units stay '#' unless the loader writes beyond the size it was given.
    char16_t buffer[kLangStringBuffer + 8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(LoadLangString(5, buffer, 1033, module), 1023);
    EXPECT_EQ(buffer[1022], u'L');
    EXPECT_EQ(buffer[1023], 0);
    EXPECT_EQ(buffer[1024], u'#') << "nothing past the 1024 units";
}

TEST_F(LangTest, EachThreadReadsItsOwnLanguage) {
    std::barrier sync(2);
    std::u16string chinese, english;
    auto reader = [&](uint16_t language, std::u16string* out) {
        CLangId::Set(language);
        sync.arrive_and_wait(); // both languages set before either reads
        // Repeated reads let the two threads overlap, so a language shared between them would show
        // up as the wrong text.
        for (int i = 0; i < 200; ++i)
            *out = LoadLangString(70);
    };
    std::thread a(reader, 2052, &chinese), b(reader, 1033, &english);
    a.join();
    b.join();
    EXPECT_EQ(chinese, u"警告");
    EXPECT_EQ(english, u"Warning");
    EXPECT_EQ(CLangId::Get(), 0) << "this thread never set one";
}

// Formats are filled with the caller's arguments: every translation must take
// the same conversions as the English text, in the same order.
TEST_F(LangTest, TranslationsKeepTheIdsAndConversionsOfTheEnglishTable) {
    // Matches flags, width, precision and one closing letter or percent sign, so "%d." yields "%d"
    // and an escaped "%%" counts too.
    const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    auto conversions = [&](std::u16string_view text) {
        // std::regex works on char here; in UTF-8 no byte of a multibyte character can be mistaken
        // for '%'.
        const std::string s = Utf16ToUtf8(text);
        std::vector<std::string> found;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), conversion);
             it != std::sregex_iterator(); ++it)
            found.push_back(it->str());
        return found;
    };
    const auto tables = CLangResources::Library().tables();
    ASSERT_EQ(tables.size(), 4u);
    // The first table is the reference for the others, so its language is checked before use.
    const StringTable& english = tables[0];
    ASSERT_EQ(english.language, 1033);
    for (const StringTable& t : tables) {
        SCOPED_TRACE(t.language);
        ASSERT_EQ(t.entries.size(), english.entries.size());
        for (size_t i = 0; i < t.entries.size(); ++i) {
            // Entries are compared by position, so the tables must hold the same ids in the same
            // order.
            EXPECT_EQ(t.entries[i].id, english.entries[i].id);
            EXPECT_EQ(conversions(t.entries[i].text), conversions(english.entries[i].text))
                << "string " << t.entries[i].id;
            EXPECT_FALSE(t.entries[i].text.empty());
        }
    }
}

TEST_F(LangTest, MessageBoxesCarryTheLocalisedWarningCaption) {
    kv::test::TempDir dir;
    // The script answers prompt 4 with CANCEL and any other with OK, so no box waits for a user.
    kv::test::write_text(dir.file("script"), "4 CANCEL\n* OK\n");
    env_.set("KV_PROMPT_SCRIPT", dir.file("script"));
    env_.set("KV_PROMPT_LOG", dir.file("prompts.log"));
    CLangId::Set(1028);
    EXPECT_EQ(LangMessageBox(4, kv::ui::MB_OKCANCEL), kv::ui::IDCANCEL);
    CLangId::Set(1033);
    // String 61 holds one %d, which the trailing 500 fills.
    EXPECT_EQ(LangMessageBoxFormat(kv::ui::MB_OK | kv::ui::MB_ICONWARNING, 0, 61, 500),
              kv::ui::IDOK);
    const std::string log = kv::test::read_text(dir.file("prompts.log"));
    EXPECT_NE(log.find("4\tCANCEL\t"), std::string::npos) << log;
    EXPECT_NE(log.find("\t警告\t裝置將被覆寫。確定嗎？\n"), std::string::npos) << log;
    EXPECT_NE(
        log.find("61\tOK\twarning\tWarning\tThe maximum number of items you can import is 500.\n"),
        std::string::npos)
        << log;
}

} // namespace
