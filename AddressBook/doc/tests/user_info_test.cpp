// The editor's profile in the key store: "Config", "ColumnData",
// "LastFileName" and "DebugFlag" as bytes, what a missing or malformed
// value reads as, the language setting, and the column layout the
// document keeps from start to close.
#include <gtest/gtest.h>

#include "AddressBook/doc/tests/doc_test_support.h"
#include "AddressBook/model/utf16.h"
#include "platform/registry/registry.h"
#include "tests/support/files.h"

namespace {

using namespace doc_test;
namespace reg = kv::registry;

// Two digits make one byte, and an odd last digit is dropped. The tests write each 32-bit field as
// eight digits, lowest byte first.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lower-case digits, so the expected strings have to be lower case too.
std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// An 8-byte "ColumnData" item.
std::string Item(uint16_t id, int32_t width) {
    // The id's low byte comes first, then its high byte and two zero bytes; the width follows,
    // lowest byte first. Item(3, 80) gives "0300000050000000".
    std::vector<uint8_t> b = {uint8_t(id), uint8_t(id >> 8), 0, 0};
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(width) >> (8 * i)));
    return HexOf(b);
}

class UserInfoTest : public DocTest {};

TEST_F(UserInfoTest, ConfigReadsAsItsSixteenBytesOrTheDefaults) {
    const _CONFIGDATA defaults;
    const struct {
        const char* what;
        // A "-" stores a binary value of no bytes, which is a different case from having no value.
        std::string hex; // "" no value
        _CONFIGDATA want;
    } cases[] = {
        {"missing", "", defaults},
        {"16 bytes",
         "00000000"
         "00000000"
         "02000000"
         "01000000",
         {0, 0, 2, 1}},
        {"12 bytes, short of a whole value",
         "00000000"
         "00000000"
         "02000000",
         defaults},
        {"an empty value", "-", defaults},
        {"20 bytes: the first 16",
         "00000000"
         "01000000"
         "02000000"
         "00000000"
         "09000000",
         {0, 1, 2, 0}},
        {"negative numbers",
         "ffffffff"
         "01000000"
         "01000000"
         "00000000",
         {-1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reg::Key key;
        ASSERT_EQ(reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
        // Removes what the case before stored, so that "missing" cases really find nothing. The
        // result is not checked, since there may be no value to delete.
        key.delete_value(CUserInfo::kConfig);
        if (c.hex == "-")
            user_->SetProfileBinary(CUserInfo::kConfig, {});
        else if (!c.hex.empty())
            user_->SetProfileBinary(CUserInfo::kConfig, Hex(c.hex));
        // The sevens must all be replaced: ReadConfig returns 1 and assigns the whole structure
        // even when it falls back to the defaults.
        _CONFIGDATA read{7, 7, 7, 7};
        EXPECT_EQ(CUserInfo().ReadConfig(read), 1);
        EXPECT_EQ(read, c.want);
    }
    // Written whole, in the order of the settings.
    ASSERT_EQ(CUserInfo().WriteConfig({0, 0, 2, 1}), 1);
    // The third setting, 2, appears as "02000000" and the fourth, 1, as "01000000".
    EXPECT_EQ(HexOf(user_->ProfileBinary(CUserInfo::kConfig)), "00000000000000000200000001000000");
}

TEST_F(UserInfoTest, AStoreThatCannotBeReadLeavesTheSettingsAsTheyWere) {
    // Spoils the store's file itself, so opening the key fails with something other than "not
    // found". That is the one outcome ReadConfig reports as 0 instead of answering with defaults.
    kv::test::write_text(dir_.file("user.reg"), "not a registry file\n");
    _CONFIGDATA read{0, 0, 2, 1};
    EXPECT_EQ(CUserInfo().ReadConfig(read), 0);
    EXPECT_EQ(read, (_CONFIGDATA{0, 0, 2, 1}));
}

TEST_F(UserInfoTest, ColumnDataReadsWholeItemsAndSkipsIdsBeyondTheColumns) {
    const struct {
        const char* what;
        std::string hex; // "" no value
        // Whether ReadColumnData returns 1. Where it is false, the order and the width expected
        // are the ones the loop put in beforehand.
        bool read;
        std::vector<uint16_t> order;
        int32_t width_of_3;
    } cases[] = {
        {"missing", "", false, {9}, 1},
        {"empty", "-", false, {9}, 1},
        {"not whole items", Item(3, 80) + "0000", false, {9}, 1},
        {"id 16 skipped", Item(0, 25) + Item(16, 40) + Item(3, 80), true, {0, 1, 3}, 80},
        {"unused bytes ignored",
         "03000000"
         "2a000000",
         true,
         {0, 1, 3},
         42},
        // Rows are made through the Type column: it and the group mark come
        // first whatever the value holds, and each column only once.
        {"without Type and group mark", Item(3, 80) + Item(2, 70), true, {0, 1, 3, 2}, 80},
        {"Type and group mark behind others",
         Item(3, 80) + Item(1, 30) + Item(0, 25),
         true,
         {0, 1, 3},
         80},
        {"repeated ids, the first item counts",
         Item(3, 80) + Item(2, 70) + Item(3, 90) + Item(2, 71) + Item(3, 91),
         true,
         {0, 1, 3, 2},
         80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reg::Key key;
        ASSERT_EQ(reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
        key.delete_value(CUserInfo::kColumnData);
        if (c.hex == "-")
            user_->SetProfileBinary(CUserInfo::kColumnData, {});
        else if (!c.hex.empty())
            user_->SetProfileBinary(CUserInfo::kColumnData, Hex(c.hex));
        // A successful read starts the order with columns 0 and 1, so {9} can survive only if the
        // vector was left alone. The width of 1 below does the same for the data: the ten-byte
        // case, one item and two stray bytes, must change neither.
        std::vector<uint16_t> order = {9};
        // One entry for each id from 0 to 15, so the width of any accepted id has a place to go.
        std::vector<_COLUMNDATA> data(16);
        data[3].m_nWidth = 1;
        EXPECT_EQ(CUserInfo().ReadColumnData(order, data), c.read ? 1 : 0);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(data[3].m_nWidth, c.width_of_3);
    }
}

TEST_F(UserInfoTest, LastFileNameIsUtf16WithItsTerminator) {
    const struct {
        // The second name covers a unit above 0x7f and a surrogate pair: U+00E9 is stored as
        // "e900", and U+1F600 becomes the units d83d and de00, stored as "3dd800de".
        std::u16string name;
        std::string hex;
    } cases[] = {
        {u"", "0000"},
        {u"/a/\u00e9\U0001F600.kvd", "2f0061002f00e9003dd800de2e006b0076006400"
                                     "0000"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(CUserInfo().WriteLastFileName(c.name), 1);
        EXPECT_EQ(HexOf(user_->ProfileBinary(CUserInfo::kLastFileName)), c.hex);
        // Starts non-empty to show that reading replaces the text rather than appending to it.
        std::u16string read = u"x";
        EXPECT_EQ(CUserInfo().ReadLastFileName(read), 1);
        EXPECT_EQ(read, c.name);
    }
    // Read up to the terminator; an odd last byte is no unit.
    user_->SetProfileBinary(CUserInfo::kLastFileName, Hex("6100000062006300"));
    std::u16string read;
    CUserInfo().ReadLastFileName(read);
    EXPECT_EQ(read, u"a");
    // Three bytes and no terminator: the first pair gives "a", and the lone 62 has no partner, so
    // the loop ends there.
    user_->SetProfileBinary(CUserInfo::kLastFileName, Hex("610062"));
    CUserInfo().ReadLastFileName(read);
    EXPECT_EQ(read, u"a");
}

TEST_F(UserInfoTest, DebugFlagIsTheProfileIntegerOrZero) {
    // The 1 comes from SetUp, which stores it before each test.
    EXPECT_EQ(CUserInfo().GetDebugFlag(), 1);
    user_->SetProfileDword(CUserInfo::kDebugFlag, 6);
    EXPECT_EQ(CUserInfo().GetDebugFlag(), 6);
    reg::Key key;
    ASSERT_EQ(reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
    // Deletes just the value; the key stays, so the 0 below comes from the missing value and not
    // from a missing key.
    key.delete_value(CUserInfo::kDebugFlag);
    EXPECT_EQ(CUserInfo().GetDebugFlag(), 0);
}

TEST_F(UserInfoTest, LanguageIdComesFromVydlangComparedExactly) {
    // "KOR" fails because the comparison minds case, "kore" because it is longer than three
    // characters, and "ko" because a prefix is no match. Each of them falls back to English, 1033.
    const struct {
        const char* value; // null: no value
        int32_t id;
        const char* code;
    } cases[] = {
        {nullptr, 1033, "eng"}, {"eng", 1033, "eng"}, {"sch", 2052, "sch"},
        {"tch", 1028, "tch"},   {"kor", 1042, "kor"}, {"KOR", 1033, "eng"},
        {"kore", 1033, "eng"},  {"ko", 1033, "eng"},  {"", 1033, "eng"},
    };
    std::string code;
    // Has to run before the loop, whose first pass creates the key.
    EXPECT_EQ(GetLanguageId(&code), 1033); // no key at all
    EXPECT_EQ(code, "eng");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        reg::Key key;
        ASSERT_EQ(reg::create_key(reg::Hive::local_machine, kLanguageKey, key), 0);
        key.delete_value(kLanguageValue);
        if (c.value) {
            ASSERT_EQ(key.set(kLanguageValue, reg::Value::string(c.value)), 0);
        }
        EXPECT_EQ(GetLanguageId(&code), c.id);
        EXPECT_EQ(code, c.code);
        // The code argument may be left out when only the number is wanted.
        EXPECT_EQ(GetLanguageId(), c.id);
    }
}

// The document's column layout: the defaults written at the first start,
// the stored layout at the next, the header as the user dragged it kept
// at close, and the last file name, empty for a new book.
TEST_F(UserInfoTest, TheDocumentKeepsItsColumnsAndLastFileInTheProfile) {
    // No column layout is stored yet, so the document has to supply its own.
    CQuillmereDoc& doc = user_->Start();
    const std::vector<uint16_t> defaults = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(doc.m_ColumnOrder, defaults);
    ASSERT_EQ(doc.m_ColumnData.size(), 16u);
    const int32_t widths[] = {25, 25, 70, 150, 150, 150};
    for (uint16_t id = 0; id < 16; ++id) {
        EXPECT_EQ(doc.m_ColumnData[id].m_nId, id);
        // Only the six columns shown by default have widths listed above; the other ten are
        // expected at 150.
        EXPECT_EQ(doc.m_ColumnData[id].m_nWidth, id < 6 ? widths[id] : 150);
    }
    EXPECT_EQ(doc.m_ColumnData[0].m_strTitle, u"Type");
    EXPECT_EQ(doc.m_ColumnData[4].m_strTitle, u"Register / Group Information");
    EXPECT_EQ(doc.m_ColumnData[15].m_strTitle, u"Note");
    // One past the last column id, which gives an empty title.
    EXPECT_EQ(CQuillmereDoc::GetColumnTitle(16), u"");
    // Written at once, before any close.
    const std::vector<uint8_t> stored = user_->ProfileBinary(CUserInfo::kColumnData);
    // Six columns at eight bytes each.
    EXPECT_EQ(stored.size(), 48u);
    // Twelve bytes: the whole item of column 0, with its width 25 as "19000000", and the id half
    // of column 1.
    EXPECT_EQ(HexOf(stored).substr(0, 24), "000000001900000001000000");
    EXPECT_EQ(HexOf(stored),
              Item(0, 25) + Item(1, 25) + Item(2, 70) + Item(3, 150) + Item(4, 150) + Item(5, 150));

    // The user drags "Name" first and widens it; the list tells the document.
    user_->ui.header = {{3, 200}, {0, 25}, {1, 30}, {2, 70}, {4, 150}, {5, 150}};
    // Takes the header into the document before Stop destroys it. The reference doc is dead after
    // that, so the checks below read the profile instead.
    doc.UpdateColumnData();
    user_->Stop();
    EXPECT_EQ(HexOf(user_->ProfileBinary(CUserInfo::kColumnData)),
              Item(3, 200) + Item(0, 25) + Item(1, 30) + Item(2, 70) + Item(4, 150) + Item(5, 150));
    // No file named: the default book, remembered for the next start.
    std::u16string last;
    CUserInfo().ReadLastFileName(last);
    EXPECT_EQ(last, Utf8ToUtf16(user_->folder.Documents() + "/default.kvd"));

    // The next start takes it, skipping an item of id 16.
    user_->SetProfileBinary(CUserInfo::kColumnData, Hex(Item(3, 200) + Item(16, 99) + Item(0, 25)));
    CQuillmereDoc& again = user_->Start();
    // Column 1 is in the order although the stored value has no item for it: decoding puts columns
    // 0 and 1 in front, and 3 follows.
    EXPECT_EQ(again.m_ColumnOrder, (std::vector<uint16_t>{0, 1, 3}));
    EXPECT_EQ(again.m_ColumnData[3].m_nWidth, 200);
    EXPECT_EQ(again.m_ColumnData[3].m_strTitle, u"Name");
    // With no name left, closing stores just the two-byte terminator.
    again.m_strPcFaxFileName.clear();
    user_->Stop();
    EXPECT_EQ(HexOf(user_->ProfileBinary(CUserInfo::kLastFileName)), "0000");
}

} // namespace
