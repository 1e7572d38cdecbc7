// What the document needs of the editor's windows, behind one seam: the
// main window with its list and tree views, and the dialogs. The windows
// implement it; tests use a scripted double.
//
// The views only show the books and send command ids; the document reads
// the list's selection and header through this seam and tells the views
// what changed. A dialog is one call over copies the document made: it
// answers IDOK (1) with the copies edited, or IDCANCEL (2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/client/adr_io_dialogs.h"
#include "AddressBook/doc/clip_data.h"
#include "AddressBook/doc/user_info.h"
#include "AddressBook/model/adr_data.h"

class CQuillmereShares;
class CShareSystem;

// Tree categories: 1 Address Books, 2 Printer Address Book (under 1), 3 Fax,
// 4 E-Mail, 5 Server (under 2), 6 PC Fax Address Book (under 1).
namespace doc_category {
inline constexpr int kAddressBooks = 1;
inline constexpr int kPrinter = 2;
inline constexpr int kFax = 3;
inline constexpr int kEmail = 4;
inline constexpr int kServer = 5;
inline constexpr int kPcFax = 6;
inline constexpr int kNone = 7;
} // namespace doc_category

// One column of the list's header, as shown.
struct CHeaderColumn {
    uint16_t m_nId = 0; // the column id, the header item's data
    int32_t m_nWidth = 0;
    bool operator==(const CHeaderColumn&) const = default;
};

class CDocListView {
public:
    virtual ~CDocListView() = default;

    // The row codes of the selected rows, from the top.
    virtual std::vector<uint32_t> GetSelectedRowCodes() = 0;
    // The header's columns in display order.
    virtual std::vector<CHeaderColumn> GetHeaderColumns() = 0;

    // Re-creates the columns from the document's column order and data.
    virtual void SetupColumns() = 0;
    // Rebuilds the rows of the selected category from the current book.
    virtual void RefreshList() = 0;
    // Re-fills only the kinds whose records differ between the two books.
    virtual void UpdateChangedKinds(const CAdrData& before, const CAdrData& after) = 0;
    // Insert the row of a record, or update the row of its row code.
    virtual void SetFaxMemberItem(const CAdrMemberKvoFax& entry) = 0;
    virtual void SetEmailMemberItem(const CAdrMemberKvoEmail& entry) = 0;
    virtual void SetPcFaxMemberItem(const CAdrMemberPcFax& entry) = 0;
    virtual void SetFaxGroupItem(const CAdrGroupKvoFax& group) = 0;
    virtual void SetEmailGroupItem(const CAdrGroupKvoEmail& group) = 0;
    // 1 when a row of that code was found and deleted, else 0.
    virtual int DeleteItemByData(uint32_t row_code) = 0;
    // Redraws every row (their marks changed).
    virtual void RedrawRows() = 0;
    // Fills the detail pane for the selection.
    virtual void OnItemChanged() = 0;
    virtual void UpdateStatusText() = 0;

    // The column id the list is sorted by, -1 for none.
    virtual int GetSortColumnId() = 0;
    // The list is sorted by no column any more.
    virtual void ClearSortColumn() = 0;
    // Sorts by the column of a View > Sort command.
    virtual void SortByCommand(uint32_t command) = 0;
    // Opens the search dialog or brings it forward.
    virtual void OnSearch() = 0;

    // Copies the records of the selected rows, from the top, from source
    // into target (server entries without share data); 0 for a null book.
    virtual int CopySelectionTo(const CAdrData* source, CAdrData* target) = 0;
};

class CDocTreeView {
public:
    virtual ~CDocTreeView() = default;
    // The selected category 1-6, 7 when no item is selected.
    virtual int GetSelectedCategory() = 0;
    // Selects category 1-6 (the list then shows it); other values do nothing.
    virtual void SelectCategory(int category) = 0;
    // The online or offline set of images, after the document's printer state.
    virtual void UpdateCategoryImages() = 0;
};

class CDocFrame {
public:
    enum class View { kNone, kList, kTree, kDetail };

    virtual ~CDocFrame() = default;
    // Null while the frame has no such view.
    virtual CDocListView* GetListView() = 0;
    virtual CDocTreeView* GetTreeView() = 0;
    virtual View GetActiveView() = 0;
    // The window that owns prompts and the elevated calls (a wxWindow*).
    virtual void* GetWindow() = 0;
};

// The dialogs, named after their classes and numbers. The export dialog
// (183) is the client's, ChooseExport.
class CDocDialogs : public CAdrIoDialogs {
public:
    // Entries (135, 139, 141): on OK the entry holds the entered fields (the
    // id may differ from the one passed in) and groups receives the ids of
    // the groups chosen.
    virtual int KvoFaxMember(const CAdrData& book, CAdrMemberKvoFax& entry,
                             std::vector<uint16_t>& groups) = 0;
    virtual int KvoEmailMember(const CAdrData& book, CAdrMemberKvoEmail& entry,
                               std::vector<uint16_t>& groups) = 0;
    virtual int PcFaxMember(const CAdrData& book, CAdrMemberPcFax& entry,
                            std::vector<uint16_t>& groups) = 0;
    // Server entry (140) with its share data; its folder-sharing wizard
    // reads and fills the document's scan-service user in shares.
    virtual int KvoServerMember(const CAdrData& book, CAdrMemberKvoServer& entry,
                                CAdrShareData& share, CQuillmereShares& shares) = 0;
    // Groups (166, 167, 163): on OK the group holds the entered id, name and members.
    virtual int KvoFaxEditGroup(const CAdrData& book, CAdrGroupKvoFax& group) = 0;
    virtual int KvoEmailEditGroup(const CAdrData& book, CAdrGroupKvoEmail& group) = 0;
    virtual int PcFaxGroup(const CAdrData& book, CAdrGroupPcFax& group) = 0;

    // "Environmental Settings" (130): on OK config holds the edited settings.
    virtual int Configuration(_CONFIGDATA& config) = 0;
    // "Unable to connect to the device" (164): true when the user ticked
    // "Do not show this message again." before closing it.
    virtual bool ConnectCaution() = 0;
    // "Customize View" (132): on OK order is 0, 1 and the columns chosen.
    virtual int DisplayItemConfig(std::vector<uint16_t>& order,
                                  const std::vector<_COLUMNDATA>& data) = 0;
    // "E-Mail Message Settings" (133): on OK texts holds the checked texts.
    virtual int EmailSubComm(CAdrSubComm& texts) = 0;

    // Whether the list's selection can be copied, and the buffer pasted
    // into a category (7: the tree's selected one) while the list or the
    // tree is the active view.
    virtual bool IsCopyEnabled() = 0;
    virtual bool IsPasteEnabled(const _CLIPDATA& clip, bool device_data, int category) = 0;
};

// The whole seam, as the application hands it to the document.
class CDocUi {
public:
    virtual ~CDocUi() = default;
    // The main window; null while there is none.
    virtual CDocFrame* GetMainFrame() = 0;
    virtual CDocDialogs& GetDialogs() = 0;
    // The computer's accounts and folder shares.
    virtual CShareSystem& GetShareSystem() = 0;
    // The application's help book, for the library's own dialogs.
    virtual std::u16string GetHelpFilePath() = 0;
    // The width list column column_id needs to show whole, in the display's
    // fonts, every title the list gives it in any category and every text
    // its cells take from a fixed set (the kinds' names), with its pictures
    // and the sort mark; 0 when nothing is known of the display, and the
    // built-in widths stand.
    virtual int32_t GetColumnFitWidth(uint16_t /*column_id*/) { return 0; }
};
