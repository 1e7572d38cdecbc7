// The device's character rules, the refusals' texts, the member limit of
// the picker and the text converter that keeps every UTF-16 unit.
#include <gtest/gtest.h>

#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/member_picker_rules.h"
#include "platform/ui/wx_text.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/recording_prompt.h"

namespace {

// The extra set adds to what the kind accepts: under kLetterOrDigit an underscore passes with
// "@.-_" and fails with ".-:". kPrintableOrLf takes a bare line feed but no carriage return, so
// "a\r\nb" fails. Empty text passes under the kinds tried with it; that a field is filled in has
// to be checked elsewhere.
TEST(CheckInputChars, EachKindWithItsExtraSet) {
    const struct {
        std::u16string text;
        std::u16string extra;
        uint16_t kind;
        bool passes;
    } cases[] = {
        {u"~ ", u"", input_kind::kPrintable, true},
        {u"a\tb", u"", input_kind::kPrintable, false},
        {u"a\nb", u"", input_kind::kPrintable, false},
        {u"caf\u00e9", u"", input_kind::kPrintable, false},
        {u"a\nb", u"", input_kind::kPrintableOrLf, true},
        {u"a\r\nb", u"", input_kind::kPrintableOrLf, false},
        {u"12*#", u"*#:=-", input_kind::kDigit, true},
        {u"12 34", u"*#:=-", input_kind::kDigit, false},
        {u"a+b@x.y", u"@.-_", input_kind::kLetterOrDigit, false},
        {u"a_b-c@x.y", u"@.-_", input_kind::kLetterOrDigit, true},
        {u"192.168.1.2", u".-:", input_kind::kLetterOrDigit, true},
        {u"my-host", u".-:", input_kind::kLetterOrDigit, true},
        {u"a_b", u".-:", input_kind::kLetterOrDigit, false},
        {u"Ab", u"", input_kind::kLetter, true},
        {u"A1", u"", input_kind::kLetter, false},
        {u"", u"", input_kind::kPrintable, true},
        {u"", u"", input_kind::kDigit, true},
        {u"", u"", input_kind::kLetterOrDigit, true},
        {u"\t\u00e9\U0001F600\r", u"", 9, true},
        // A unit the kind refuses passes when the extra set holds it.
        {u"\u00e9", u"\u00e9", input_kind::kPrintable, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckInputChars(c.text, c.extra, c.kind), c.passes)
            << adr_test::Narrow(c.text) << " kind " << c.kind;
}

TEST(CheckInputChars, RefusalsShowTheirExactTexts) {
    kv::test::ScopedRecordingPrompt prompt;
    ShowInvalidCharMessage(nullptr, dlg_string::kName, dlg_string::kHintPrintable);
    ShowIdRangeMessage(nullptr, 200);
    // The checks below index shown, so a wrong count has to end the test here.
    ASSERT_EQ(prompt->shown.size(), 2u);
    EXPECT_EQ(prompt->shown[0].message_id, dlg_string::kInvalidChars);
    EXPECT_EQ(prompt->shown[0].text, "Invalid characters in Name.\nYou can only use "
                                     "alphanumeric(a-z A-Z 0-9) characters and symbols.");
    EXPECT_EQ(prompt->shown[1].message_id, dlg_string::kIllegal);
    EXPECT_EQ(prompt->shown[1].text, "The value of ID is illegal.\nPlease specify the number "
                                     "within the range from 1 to 200.");
    for (const auto& p : prompt->shown) {
        EXPECT_EQ(p.caption, "Brindlecote");
        EXPECT_EQ(p.buttons, kv::ui::Buttons::ok);
    }
}

// Reading stops at the first character that is no digit: "20x" gives 20, "x5" gives 0. Zero
// therefore stands for a typed 0 as well as for no number, and a range that starts at 1 refuses
// both.
TEST(CheckInputChars, IdTextsReadTheirLeadingNumber) {
    const std::pair<std::u16string, int> cases[] = {
        {u"007", 7}, {u"12", 12}, {u"", 0}, {u"x5", 0}, {u"20x", 20}};
    for (const auto& [text, n] : cases)
        EXPECT_EQ(LeadingNumber(text), n) << adr_test::Narrow(text);
    // A long run of digits stays outside every id range instead of wrapping.
    EXPECT_GT(LeadingNumber(u"99999999999999999999"), 0xFFFF);
}

// A book with e-mail groups 1 (full: 10 members, entry 5 among them), 2 (3
// members) and 3 (full).
void FillGroups(CAdrData& book) {
    for (uint16_t id : {1, 2, 3}) {
        CAdrGroupKvoEmail g;
        g.SetId(id);
        // Ten members equal the limit the picker test sets, so groups 1 and 3 have no room left
        // and group 2 has room for seven.
        const int members = id == 2 ? 3 : 10;
        for (int m = 1; m <= members; ++m)
            g.AddMember(uint16_t(m));
        book.SetEmailGroup(&g);
    }
}

// The two modes count differently. For entries going into a group, the picked rows are added to
// those already chosen: 8 + 2 = 10 still fits, 8 + 3 = 11 does not. For groups taking an entry,
// the members each picked group has in the book decide.
TEST(PickerLimit, EntriesCountAgainstTheLimitAndGroupsByTheirMembers) {
    CAdrData book;
    FillGroups(book);
    _EDITMEMBERPARAM entries;
    entries.m_nMode = _EDITMEMBERPARAM::kEntriesIntoGroup;
    entries.m_nLimit = 10;
    // The copy carries the limit of 10 over to the second mode. The table below holds references
    // to both parameter objects, so they have to outlive it.
    _EDITMEMBERPARAM groups = entries;
    groups.m_nMode = _EDITMEMBERPARAM::kGroupsForEntry;
    groups.m_nKind = _EDITMEMBERPARAM::kEmailGroups;
    // When something does not fit, the number of picked rows chooses the message: 118 for one, 119
    // for several. Picking groups 1 and 3 with the entry already in 1 gives 119, although group 3
    // alone is in the way.
    const struct {
        const char* what;
        const _EDITMEMBERPARAM& param;
        std::vector<uint16_t> selected;
        size_t chosen_now;
        std::set<uint16_t> at_open;
        uint32_t message;
    } cases[] = {
        {"2 onto 8", entries, {1, 2}, 8, {}, 0},
        {"3 onto 8", entries, {1, 2, 3}, 8, {}, 119},
        {"1 onto 10", entries, {1}, 10, {}, 118},
        {"1 onto 9", entries, {1}, 9, {}, 0},
        {"a full group", groups, {1}, 0, {}, 118},
        {"several with a full one", groups, {2, 1}, 0, {}, 119},
        {"only a later one full", groups, {2, 3}, 0, {}, 119},
        {"one with room", groups, {2}, 5, {}, 0},
        {"a group the book lacks", groups, {7}, 0, {}, 0},
        // The entry is already among the members of a group it was in when
        // the picker opened: taking that group back is no new member.
        {"a full group the entry is in", groups, {1}, 0, {1}, 0},
        {"that one and another full one", groups, {1, 3}, 0, {1}, 119},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickerLimitMessage(c.param, &book, c.selected, c.chosen_now, c.at_open),
                  c.message)
            << c.what;
}

// The third argument chooses between id and name as the key, the fourth between rising and falling
// order. Ids 2 and 10 show the numeric comparison, since as text "10" would come before "2".
TEST(PickerLimit, NamesSortWithTheEditorsCollationAndIdsAsNumbers) {
    const std::map<uint16_t, std::u16string> names = {
        {1, u"b"}, {2, u"a"}, {3, u"\uFF41"}}; // 3: a full-width "a"
    EXPECT_LT(CompareIdNameRows(2, 10, true, true, names), 0);
    EXPECT_GT(CompareIdNameRows(2, 10, true, false, names), 0);
    EXPECT_GT(CompareIdNameRows(1, 2, false, true, names), 0);
    EXPECT_LT(CompareIdNameRows(1, 2, false, false, names), 0);
    // Plain and full-width "a" compare equal, so the result is 0 and sets no order between the two
    // rows.
    EXPECT_EQ(CompareIdNameRows(2, 3, false, true, names), 0);
    EXPECT_LT(CompareIdNameRows(9, 2, false, true, names), 0); // no name sorts first
}

// Lone surrogates are the hard cases, because strict UTF-16 decoding rejects or replaces them. The
// table has a high one before a letter, a low one after a letter, and a low one followed by a high
// one, which form no pair in that order.
TEST(WxUnits, EveryUtf16UnitSurvivesTheRoundTrip) {
    const std::u16string cases[] = {u"plain",
                                    u"caf\u00e9",
                                    u"\U0001F600x",
                                    std::u16string(1, char16_t(0xD800)) + u"a",
                                    u"a" + std::u16string(1, char16_t(0xDC01)),
                                    std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                                    u""};
    for (const auto& text : cases) {
        const wxString wx = kv::ui::ToWxUnits(text);
        EXPECT_EQ(kv::ui::FromWxUnits(wx), text) << adr_test::Narrow(text);
        // The count is in UTF-16 units, not characters: U+1F600 followed by x has to give 3, as
        // the emoji takes a surrogate pair.
        EXPECT_EQ(kv::ui::Utf16Units(wx), text.size());
    }
    // What a control can show: a lone surrogate as the replacement character.
    const std::u16string lone{u'a', char16_t(0xD801), u'b'};
    // The replacement is one-way: 0xD801 is gone afterwards, so text that has to be kept must not
    // go through ShowableWx.
    EXPECT_EQ(kv::ui::FromWxUnits(kv::ui::ShowableWx(kv::ui::ToWxUnits(lone))), u"a\uFFFDb");
}

} // namespace
