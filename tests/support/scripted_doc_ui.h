// The editor's windows as the document's tests need them, without a
// display: a frame with a list and a tree (each can be taken away), the
// list's rows by row code with a selection and a header, the tree's
// selected category, dialogs answered from a queue, and a log of every
// call the document made. The folder shares go to a recording share
// system. Header-only, so only test executables that link quillmere_doc
// include it.
//
// Attach the document after making it: the list then fills its rows from
// the current book on RefreshList and UpdateChangedKinds, and its header
// from the document's columns on SetupColumns.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/doc/row_code.h"
#include "tests/support/recording_share_system.h"

namespace kv::test {

// What a dialog was given; a fill function edits it before OK. Only the
// fields of the dialog at hand are set.
struct DocDialogArgs {
    uint32_t dialog = 0;
    // Set for the seven entry and group dialogs; the others leave it null.
    const CAdrData* book = nullptr;
    // The entry and group pointers refer to the very objects the dialog call was given, so a
    // fill's edits reach the caller directly. They are good only while that call runs and must not
    // be kept.
    CAdrMemberKvoFax* fax = nullptr;
    CAdrMemberKvoEmail* email = nullptr;
    CAdrMemberPcFax* pc_fax = nullptr;
    CAdrMemberKvoServer* server = nullptr;
    CAdrShareData* share = nullptr;
    CQuillmereShares* shares = nullptr;
    CAdrGroupKvoFax* fax_group = nullptr;
    CAdrGroupKvoEmail* email_group = nullptr;
    CAdrGroupPcFax* pc_fax_group = nullptr;
    std::vector<uint16_t>* groups = nullptr; // the group ids an entry dialog chose
    _CONFIGDATA* config = nullptr;
    std::vector<uint16_t>* column_order = nullptr;
    const std::vector<_COLUMNDATA>* column_data = nullptr;
    CAdrSubComm* texts = nullptr;
    // Points at a local of ConnectCaution, whose final value is what that call returns.
    bool* ticked = nullptr; // the caution's "Do not show this message again."
    bool printer_book = false;
    int32_t* export_choice = nullptr;
    std::u16string* export_path = nullptr;
};

// One object plays all five interfaces and hands itself out as frame, list, tree and dialogs.
// Calls from the document change rows, selected and category as well as the log, so a test can
// check both the resulting state and the order of the calls.
class ScriptedDocUi : public CDocUi,
                      public CDocFrame,
                      public CDocListView,
                      public CDocTreeView,
                      public CDocDialogs {
public:
    using Fill = std::function<void(DocDialogArgs&)>;
    // One scripted reply: the number of the dialog it is meant for, 1 for OK or 2 for cancel, and
    // an edit that runs only with 1.
    struct Answer {
        uint32_t dialog;
        int result;
        Fill fill;
    };

    // The frame and its views.
    bool has_frame = true;
    // When false, the getter returns null and both copy and paste count as disabled.
    bool has_list = true;
    bool has_tree = true;
    View active = View::kList;
    // The list: rows by row code, top first; the selected ones; the header.
    std::vector<uint32_t> rows;
    // Ordered by code, not by place in the list; a code without a row may stand here but is not
    // reported as selected.
    std::set<uint32_t> selected;
    std::vector<CHeaderColumn> header;
    int sort_column = -1;
    // The tree's selected category.
    int category = doc_category::kNone;
    // Dialog answers in order; a dialog without its answer is cancelled
    // and noted in unexpected.
    std::deque<Answer> answers;
    std::vector<std::string> calls;
    std::vector<std::string> unexpected;
    RecordingShareSystem share_system;
    std::u16string help_path;
    // Not owned, so it must outlive the calls made here. While it is null, SetupColumns leaves the
    // header and FillRows the rows as they are.
    const CQuillmereDoc* doc = nullptr;

    // Answers are used from the front, so queue them in the order in which the document will open
    // its dialogs.
    void Ok(uint32_t dialog, Fill fill = {}) { answers.push_back({dialog, 1, std::move(fill)}); }
    void Cancel(uint32_t dialog) { answers.push_back({dialog, 2, {}}); }
    // Selects the rows of codes (adding the ones the list lacks) and only them.
    void Select(std::initializer_list<uint32_t> codes) {
        selected.clear();
        for (uint32_t c : codes) {
            // GetSelectedRowCodes walks the rows, so a selected code without a row would never be
            // reported.
            if (std::find(rows.begin(), rows.end(), c) == rows.end())
                rows.push_back(c);
            selected.insert(c);
        }
    }
    // How many calls begin with prefix.
    size_t Called(const std::string& prefix) const {
        size_t n = 0;
        // A search from position 0 backwards can match only at the start, and the comparison adds
        // 0 or 1. Short prefixes count widely: "dialog 13" takes in dialogs 130, 132 and 135
        // alike.
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    bool HasRow(uint32_t code) const {
        return std::find(rows.begin(), rows.end(), code) != rows.end();
    }
    static std::string Hex(uint32_t code) {
        // Holds the ten characters and the ending null: 26 becomes "0x0000001A".
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", code);
        return text;
    }

    // CDocUi
    CDocFrame* GetMainFrame() override { return has_frame ? this : nullptr; }
    CDocDialogs& GetDialogs() override { return *this; }
    CShareSystem& GetShareSystem() override { return share_system; }
    std::u16string GetHelpFilePath() override { return help_path; }

    // CDocFrame
    CDocListView* GetListView() override { return has_list ? this : nullptr; }
    CDocTreeView* GetTreeView() override { return has_tree ? this : nullptr; }
    View GetActiveView() override { return active; }
    void* GetWindow() override { return nullptr; }

    // CDocListView
    std::vector<uint32_t> GetSelectedRowCodes() override {
        // Follows the rows, so the codes come top first: rows 5, 3, 9 with 3 and 5 selected give
        // 5, 3.
        std::vector<uint32_t> out;
        for (uint32_t c : rows)
            if (selected.count(c))
                out.push_back(c);
        return out;
    }
    std::vector<CHeaderColumn> GetHeaderColumns() override { return header; }
    void SetupColumns() override {
        // Logged before the check, so the call shows even with no document attached.
        calls.push_back("SetupColumns");
        if (!doc)
            return;
        header.clear();
        // The column id is also the index into m_ColumnData, so every id in the order must be
        // valid there.
        for (uint16_t id : doc->m_ColumnOrder)
            header.push_back({id, doc->m_ColumnData[id].m_nWidth});
    }
    void RefreshList() override {
        calls.push_back("RefreshList");
        FillRows();
    }
    // Neither argument is used: the rows are refilled from the document's current snapshot, which
    // must already be the new state when this is called.
    void UpdateChangedKinds(const CAdrData&, const CAdrData&) override {
        calls.push_back("UpdateChangedKinds");
        FillRows();
    }
    // The five item setters keep only the row code, so a change to an entry that already has a row
    // shows in the log alone.
    void SetFaxMemberItem(const CAdrMemberKvoFax& e) override {
        SetRow("SetFaxMemberItem", row_code::Make(adr::kFax, e.GetId()));
    }
    void SetEmailMemberItem(const CAdrMemberKvoEmail& e) override {
        SetRow("SetEmailMemberItem", row_code::Make(adr::kEmail, e.GetId()));
    }
    void SetPcFaxMemberItem(const CAdrMemberPcFax& e) override {
        SetRow("SetPcFaxMemberItem", row_code::Make(adr::kPcFax, e.GetId()));
    }
    void SetFaxGroupItem(const CAdrGroupKvoFax& g) override {
        SetRow("SetFaxGroupItem", row_code::Make(adr::kFaxGroup, g.GetId()));
    }
    void SetEmailGroupItem(const CAdrGroupKvoEmail& g) override {
        SetRow("SetEmailGroupItem", row_code::Make(adr::kEmailGroup, g.GetId()));
    }
    int DeleteItemByData(uint32_t code) override {
        calls.push_back("DeleteItemByData " + Hex(code));
        // Deselected even when no row has the code; the return value is the number of rows
        // removed, 0 or 1.
        selected.erase(code);
        const auto it = std::find(rows.begin(), rows.end(), code);
        if (it == rows.end())
            return 0;
        rows.erase(it);
        return 1;
    }
    void RedrawRows() override { calls.push_back("RedrawRows"); }
    void OnItemChanged() override { calls.push_back("OnItemChanged"); }
    void UpdateStatusText() override { calls.push_back("UpdateStatusText"); }
    int GetSortColumnId() override { return sort_column; }
    void ClearSortColumn() override {
        calls.push_back("ClearSortColumn");
        sort_column = -1;
    }
    void SortByCommand(uint32_t command) override {
        calls.push_back("SortByCommand " + std::to_string(command));
        // The document's own mapping gives the column, and the rows keep their order.
        sort_column = CQuillmereDoc::SortCommandToColumn(command);
    }
    void OnSearch() override { calls.push_back("OnSearch"); }
    int CopySelectionTo(const CAdrData* source, CAdrData* target) override {
        calls.push_back("CopySelectionTo");
        if (!source || !target)
            return 0;
        // Copies in row order. An empty selection copies nothing and still returns 1; only a null
        // book gives 0.
        for (uint32_t c : GetSelectedRowCodes())
            row_code::CopyRecord(*source, *target, c);
        return 1;
    }

    // CDocTreeView
    int GetSelectedCategory() override { return category; }
    void SelectCategory(int c) override {
        calls.push_back("SelectCategory " + std::to_string(c));
        // Other numbers are logged but change neither the category nor the rows.
        if (c >= 1 && c <= 6) {
            category = c;
            FillRows();
        }
    }
    void UpdateCategoryImages() override { calls.push_back("UpdateCategoryImages"); }

    // CDocDialogs
    int KvoFaxMember(const CAdrData& book, CAdrMemberKvoFax& entry,
                     std::vector<uint16_t>& groups) override {
        // The dialog number is the key that queued answers are matched by: this dialog is answered
        // with Ok(135) or Cancel(135).
        DocDialogArgs a = Args(135, book);
        a.fax = &entry;
        a.groups = &groups;
        return Run(a);
    }
    int KvoEmailMember(const CAdrData& book, CAdrMemberKvoEmail& entry,
                       std::vector<uint16_t>& groups) override {
        DocDialogArgs a = Args(139, book);
        a.email = &entry;
        a.groups = &groups;
        return Run(a);
    }
    int PcFaxMember(const CAdrData& book, CAdrMemberPcFax& entry,
                    std::vector<uint16_t>& groups) override {
        DocDialogArgs a = Args(141, book);
        a.pc_fax = &entry;
        a.groups = &groups;
        return Run(a);
    }
    int KvoServerMember(const CAdrData& book, CAdrMemberKvoServer& entry, CAdrShareData& share,
                        CQuillmereShares& shares) override {
        DocDialogArgs a = Args(140, book);
        a.server = &entry;
        a.share = &share;
        a.shares = &shares;
        return Run(a);
    }
    int KvoFaxEditGroup(const CAdrData& book, CAdrGroupKvoFax& group) override {
        DocDialogArgs a = Args(166, book);
        a.fax_group = &group;
        return Run(a);
    }
    int KvoEmailEditGroup(const CAdrData& book, CAdrGroupKvoEmail& group) override {
        DocDialogArgs a = Args(167, book);
        a.email_group = &group;
        return Run(a);
    }
    int PcFaxGroup(const CAdrData& book, CAdrGroupPcFax& group) override {
        DocDialogArgs a = Args(163, book);
        a.pc_fax_group = &group;
        return Run(a);
    }
    int Configuration(_CONFIGDATA& config) override {
        DocDialogArgs a;
        a.dialog = 130;
        a.config = &config;
        return Run(a);
    }
    bool ConnectCaution() override {
        bool ticked = false;
        DocDialogArgs a;
        a.dialog = 164;
        a.ticked = &ticked;
        // The result is dropped because only the tick counts; a cancelled or unanswered dialog
        // runs no fill and so leaves it false.
        Run(a);
        return ticked;
    }
    int DisplayItemConfig(std::vector<uint16_t>& order,
                          const std::vector<_COLUMNDATA>& data) override {
        DocDialogArgs a;
        a.dialog = 132;
        a.column_order = &order;
        a.column_data = &data;
        return Run(a);
    }
    int EmailSubComm(CAdrSubComm& texts) override {
        DocDialogArgs a;
        a.dialog = 133;
        a.texts = &texts;
        return Run(a);
    }
    bool ChooseExport(bool printer_book, int32_t& choice, std::u16string& path) override {
        DocDialogArgs a;
        a.dialog = 183;
        a.printer_book = printer_book;
        a.export_choice = &choice;
        a.export_path = &path;
        // Compared with 1 because a cancel is 2, which would turn into true as a bool.
        return Run(a) == 1;
    }
    // The flag is tested first, since the selection is still held here when the list has been
    // taken away.
    bool IsCopyEnabled() override { return has_list && IsCopyAllowed(GetSelectedRowCodes()); }
    bool IsPasteEnabled(const _CLIPDATA& clip, bool device_data, int c) override {
        if (!has_list || !has_tree || (active != View::kList && active != View::kTree))
            return false;
        // kNone stands for the tree's selected category; any other value is used as given.
        return IsPasteAllowed(clip, device_data, c == doc_category::kNone ? category : c);
    }

private:
    static DocDialogArgs Args(uint32_t dialog, const CAdrData& book) {
        DocDialogArgs a;
        a.dialog = dialog;
        a.book = &book;
        return a;
    }
    // Only the front answer is compared. With 135 and 139 queued, a call for 139 is noted as
    // "dialog 139 before dialog 135" and cancelled, and both answers stay, so a later call for 135
    // still gets its own.
    int Run(DocDialogArgs& a) {
        const std::string name = "dialog " + std::to_string(a.dialog);
        if (answers.empty() || answers.front().dialog != a.dialog) {
            unexpected.push_back(
                name + (answers.empty()
                            ? " unanswered"
                            : " before dialog " + std::to_string(answers.front().dialog)));
            calls.push_back(name + " CANCEL");
            return 2;
        }
        // Taken off the queue before the fill runs, so a fill that opens another dialog or queues
        // more answers finds the next answer in front.
        Answer answer = std::move(answers.front());
        answers.pop_front();
        if (answer.result == 1 && answer.fill)
            answer.fill(a);
        // Logged after the fill, so calls the fill itself causes stand before this entry.
        calls.push_back(name + (answer.result == 1 ? " OK" : " CANCEL"));
        return answer.result;
    }
    void SetRow(const char* what, uint32_t code) {
        calls.push_back(std::string(what) + " " + Hex(code));
        // A known code keeps its place and a new one goes to the end, until the next FillRows puts
        // the rows in order of kind and id.
        if (!HasRow(code))
            rows.push_back(code);
    }
    // The rows of the selected category from the current book.
    void FillRows() {
        // Without a document or a snapshot, rows that a test set by hand are kept.
        const CAdrData* book = doc ? doc->GetHistory().GetCurrentSnapshot() : nullptr;
        if (!book)
            return;
        const bool printer = category != doc_category::kPcFax;
        // Goes by the numeric order of the constants: categories from kPrinter to kServer hide the
        // PC fax entries, and those below or above show them.
        const bool pc_fax = category < doc_category::kPrinter || category > doc_category::kServer;
        // Each printer kind shows unless a category for another single kind is selected: kEmail
        // turns fax and server off and leaves email on, while kPrinter leaves all three on.
        const bool fax =
            printer && (category != doc_category::kEmail && category != doc_category::kServer);
        const bool email =
            printer && (category != doc_category::kFax && category != doc_category::kServer);
        const bool server =
            printer && (category != doc_category::kFax && category != doc_category::kEmail);
        rows.clear();
        auto add = [&](const auto& map, AdrKind kind) {
            // Walking the ids upwards puts the rows of a map in id order. kMaxKey must stay below
            // 65535, or the 16-bit id would wrap to 0 and the loop would not end.
            for (uint16_t id = 0; id <= std::decay_t<decltype(map)>::kMaxKey; ++id)
                if (map.Lookup(id))
                    rows.push_back(row_code::Make(kind, id));
        };
        if (fax) {
            add(book->m_FaxMembers, adr::kFax);
            add(book->m_FaxGroups, adr::kFaxGroup);
        }
        if (email) {
            add(book->m_EmailMembers, adr::kEmail);
            add(book->m_EmailGroups, adr::kEmailGroup);
        }
        if (server)
            add(book->m_ServerMembers, adr::kServer);
        if (pc_fax) {
            add(book->m_PcFaxMembers, adr::kPcFax);
            add(book->m_PcFaxGroups, adr::kPcFaxGroup);
        }
        // Deselects what the refill left without a row, such as entries the new category hides.
        // Going on from the iterator that erase returns keeps the loop valid while the set
        // shrinks.
        for (auto it = selected.begin(); it != selected.end();)
            it = HasRow(*it) ? std::next(it) : selected.erase(it);
    }
};

} // namespace kv::test
