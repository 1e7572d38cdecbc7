/*
 * Puts fax candidates into a book and moves them between the available and chosen lists of a
 * CImportSelection. Each test builds the book first, constructs the selection from its flags,
 * option and limit, and calls Fill before it uses the lists. Add, Drop, Delete and SortBy then
 * work on row selections, and Ok turns the chosen rows into a result book and flags. A warn
 * callback records the limit whenever a move or Ok is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IFDLL/abif_records.h"
#include "IFDLL/import_selection.h"

namespace {

using namespace yarnstok;

// n fax candidates named by names (or "c<i>").
void AddFax(CAbifData& book, const std::vector<std::u16string>& names) {
    // Lifts the list's own limit so that large books such as the one of 800 can be built.
    book.Fax().SetLimit(-1);
    for (const auto& n : names) {
        CAbifFaxData r{};
        // The count is read before the add, so numbers run from 1 while list items are indexed
        // from 0.
        SetField(&r, fields::fax::number, uint16_t(book.Fax().GetCount() + 1));
        SetField(&r, fields::fax::name, n);
        SetField(&r, fields::fax::fax, u"1");
        book.Fax().Add(1, &r);
    }
}
std::vector<std::u16string> Numbered(int n) {
    std::vector<std::u16string> out;
    for (int i = 0; i < n; ++i) {
        // Starting at 10000 keeps the digits equally long, so sorting by name keeps the index
        // order; plain "c10" would sort before "c2".
        const std::string s = "c" + std::to_string(10000 + i);
        out.emplace_back(s.begin(), s.end());
    }
    return out;
}

struct Warnings {
    std::vector<int32_t> limits;
    void Attach(CImportSelection& s) {
        // The callback holds this object's address, so the Warnings must stay in place as long as
        // the selection may warn.
        s.warn = [this](int32_t l) { limits.push_back(l); };
    }
};

void Select(CSelectionList& l, std::initializer_list<size_t> rows) {
    l.SelectAll(false);
    for (size_t r : rows)
        l.selected[r] = true;
}

TEST(ImportSelection, LimitRefusesWhatDoesNotFitAndTakesWhatDoes) {
    CAbifData book;
    AddFax(book, Numbered(8));
    // One flag per candidate: items 0 to 3 start as chosen, 4 to 7 as available.
    std::vector<int32_t> flags = {1, 1, 1, 1, 0, 0, 0, 0};
    CImportSelection s(4, book, 0, 5, flags);
    Warnings w;
    w.Attach(s);
    s.Fill();
    ASSERT_EQ(s.List(CImportSelection::kChosen).items.size(), 4u);
    // Four chosen plus two selected make 6, over the limit of 5, so neither of the two moves.
    Select(s.List(CImportSelection::kAvailable), {0, 1});
    EXPECT_FALSE(s.Add());
    EXPECT_EQ(w.limits, std::vector<int32_t>{5});
    EXPECT_EQ(s.List(CImportSelection::kChosen).items.size(), 4u);
    // Row 1 of the available items 4, 5, 6, 7 is item 5; rows and item indices differ here.
    Select(s.List(CImportSelection::kAvailable), {1});
    EXPECT_TRUE(s.Add());
    const CSelectionList& chosen = s.List(CImportSelection::kChosen);
    ASSERT_EQ(chosen.items.size(), 5u);
    EXPECT_EQ(chosen.items.back(), 5); // the moved item, last, selected and focused
    EXPECT_TRUE(chosen.selected.back());
    EXPECT_EQ(chosen.SelectedCount(), 1);
    EXPECT_EQ(chosen.focused, 5);
    // A drop onto the chosen list takes the same test.
    Select(s.List(CImportSelection::kAvailable), {0});
    // The chosen list is already full at 5, so one more item brings the second warning.
    s.Drop(CImportSelection::kAvailable, CImportSelection::kChosen);
    EXPECT_EQ(w.limits.size(), 2u);
    // Delete has no limit; a drop onto the list it came from moves nothing.
    s.List(CImportSelection::kChosen).SelectAll(true);
    s.Drop(CImportSelection::kChosen, CImportSelection::kChosen);
    EXPECT_EQ(s.List(CImportSelection::kChosen).items.size(), 5u);
    // All five chosen items are selected and go back to the three left, which gives 8.
    s.Delete();
    EXPECT_EQ(s.List(CImportSelection::kAvailable).items.size(), 8u);
    EXPECT_TRUE(s.List(CImportSelection::kChosen).items.empty());
}

TEST(ImportSelection, OptionSelectsAllAvailable) {
    CAbifData book;
    AddFax(book, Numbered(6));
    // Six candidates fit a limit of 6 exactly; at 5 the whole move is refused and nothing is
    // chosen.
    for (int32_t limit : {6, 5}) {
        CImportSelection s(1, book, CImportSelection::kSelectAllOption, limit, {});
        Warnings w;
        w.Attach(s);
        s.Fill();
        EXPECT_EQ(s.List(CImportSelection::kAvailable).SelectedCount(), 6);
        EXPECT_EQ(s.Add(), limit == 6);
        EXPECT_EQ(s.List(CImportSelection::kChosen).items.size(), limit == 6 ? 6u : 0u);
        EXPECT_EQ(w.limits.size(), limit == 6 ? 0u : 1u);
    }
}

TEST(ImportSelection, OkKeepsTheShownOrderAfterASort) {
    CAbifData book;
    AddFax(book, {u"bravo", u"Alpha", u"charlie", u"delta"});
    // Different fax numbers so that sorting by column 1 reorders.
    const char16_t* numbers[] = {u"3", u"4", u"1", u"2"};
    for (int i = 0; i < 4; ++i)
        SetField(&book.Fax().ElementAt(i), fields::fax::fax, numbers[i]);
    CImportSelection s(4, book, CImportSelection::kSelectAllOption, 10, {});
    s.Fill();
    // Column 0 ascending, without regard to case.
    EXPECT_EQ(s.List(CImportSelection::kAvailable).items, (std::vector<int32_t>{1, 0, 2, 3}));
    ASSERT_TRUE(s.Add());
    // The numbers 1, 2, 3, 4 belong to items 2, 3, 0, 1, and Ok must write the records in that
    // order.
    s.SortBy(CImportSelection::kChosen, 1); // by number: charlie, delta, bravo, Alpha
    ASSERT_TRUE(s.Ok());
    ASSERT_EQ(s.result().Fax().GetCount(), 4);
    EXPECT_EQ(GetField(&s.result().Fax().GetAt(0), fields::fax::name), u"charlie");
    EXPECT_EQ(GetField(&s.result().Fax().GetAt(3), fields::fax::name), u"Alpha");
    // Flags stay indexed by candidate, whatever order the list shows.
    EXPECT_EQ(s.flags(), (std::vector<int32_t>{1, 1, 1, 1}));
    // The same header again reverses; another header starts ascending.
    s.SortBy(CImportSelection::kChosen, 1);
    EXPECT_EQ(s.List(CImportSelection::kChosen).items, (std::vector<int32_t>{1, 0, 3, 2}));
    s.SortBy(CImportSelection::kChosen, 0);
    EXPECT_EQ(s.List(CImportSelection::kChosen).items, (std::vector<int32_t>{1, 0, 2, 3}));
}

TEST(ImportSelection, ReopeningShowsTheChoice) {
    CAbifData book;
    AddFax(book, {u"a", u"b", u"c"});
    // Only item 1 is flagged, and without kSelectAllOption no available row starts selected.
    CImportSelection s(4, book, 0, 10, {0, 1, 0});
    s.Fill();
    EXPECT_EQ(s.List(CImportSelection::kChosen).items, std::vector<int32_t>{1});
    EXPECT_EQ(s.List(CImportSelection::kAvailable).items, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(s.List(CImportSelection::kAvailable).SelectedCount(), 0);
}

// The result book takes the wizard's limits: 800 chosen under a limit of
// 1000 are all kept and counted (the fax default is 200).
TEST(ImportSelection, WizardLimitsKeepEveryChosenLine) {
    CAbifData book;
    AddFax(book, Numbered(800));
    CAbifData wizard;
    wizard.Fax().SetLimit(1000);
    CImportSelection s(4, book, CImportSelection::kSelectAllOption, 1000, {}, &wizard);
    s.Fill();
    ASSERT_TRUE(s.Add());
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(s.result().Fax().GetCount(), 800);
    EXPECT_EQ(s.chosen_count(), 800);
}

TEST(ImportSelection, OkOverTheLimitKeepsTheDialogOpen) {
    CAbifData book;
    AddFax(book, Numbered(3));
    // Three preset flags exceed the limit of 2, so it is Ok that has to refuse them.
    CImportSelection s(4, book, 0, 2, {1, 1, 1});
    Warnings w;
    w.Attach(s);
    s.Fill();
    EXPECT_FALSE(s.Ok());
    EXPECT_EQ(w.limits, std::vector<int32_t>{2});
    // A refused Ok leaves the chosen count at its initial 0.
    EXPECT_EQ(s.chosen_count(), 0);
}

} // namespace
