// CVydListView: the record list, the upper right pane. A report list of
// the records of the tree's category: one row per record, carrying its row
// code, with the cells of list_rows.h in the columns of the document's
// layout. It is refilled or patched whenever the document changes a book,
// sorts by any shown column (list_sort.h), filters by the search box, shows
// the no-device notice over the printer categories before the device was
// read, colours edited rows and feeds the detail pane. Its rows drag onto
// group rows and tree categories, it has its own context menus with the
// group membership commands, and it finds rows for the search dialog and
// by typing.
#pragma once

#include <wx/dcmemory.h>
#include <wx/generic/dragimgg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/ui/list_rows.h"

class CDlgSearch;
class CMainFrame;
class CQuillmereDoc;
class CSearchEvent;
class CVydTreeView;
struct CSearchRequest;

class CVydListView : public wxListCtrl, public CDocListView {
public:
    // The background of a row whose record was edited since the last read
    // or save.
    static const wxColour kChangedRowColour; // RGB 255, 255, 153

    CVydListView(wxWindow* parent, CMainFrame& frame);
    ~CVydListView() override;

    // The first update: images, columns, the first sort by the column at
    // position 0 and the notice.
    void OnInitialUpdate();

    // The width column id needs in the display's fonts for every title the
    // categories give it and every text of its cells that comes from a
    // fixed set, each with its picture and the sort mark where it has them.
    static int32_t ColumnFitWidth(uint16_t column_id);

    // CDocListView
    std::vector<uint32_t> GetSelectedRowCodes() override;
    std::vector<CHeaderColumn> GetHeaderColumns() override;
    void SetupColumns() override;
    void RefreshList() override;
    void UpdateChangedKinds(const CAdrData& before, const CAdrData& after) override;
    void SetFaxMemberItem(const CAdrMemberKvoFax& entry) override;
    void SetEmailMemberItem(const CAdrMemberKvoEmail& entry) override;
    void SetPcFaxMemberItem(const CAdrMemberPcFax& entry) override;
    void SetFaxGroupItem(const CAdrGroupKvoFax& group) override;
    void SetEmailGroupItem(const CAdrGroupKvoEmail& group) override;
    int DeleteItemByData(uint32_t row_code) override;
    void RedrawRows() override;
    void OnItemChanged() override;
    void UpdateStatusText() override;
    int GetSortColumnId() override;
    void ClearSortColumn() override;
    void SortByCommand(uint32_t command) override;
    void OnSearch() override;
    int CopySelectionTo(const CAdrData* source, CAdrData* target) override;

    // Row setters with the position to use and the update flag: with it an
    // existing row of the record is rewritten in place (a new one goes at
    // the end); without it the row is inserted at position. Nothing when
    // the Type column, through which rows are made, is not shown.
    void SetRow(const CListRow& row, long position, bool update);
    void SetServerMemberItem(const CAdrMemberKvoServer& entry);
    void SetPcFaxGroupItem(const CAdrGroupPcFax& group);

    // The row of kind + id: its index, or the row count with is_new set.
    long FindRowByData(uint16_t id, uint32_t kind, bool& is_new);
    // The list column showing column id, -1 when it is not shown.
    int GetColumnIndex(uint16_t column_id) const;
    uint16_t ColumnIdAt(int index) const;
    uint32_t RowCode(long row) const { return uint32_t(GetItemData(row)); }

    // A click on the header at position: sorts by its column, ascending
    // first and the other way on each further click.
    void OnColumnClick(int position);
    bool IsSortAscending() const;

    // The notice over a printer category before the device was read.
    void ShowNoDeviceNotice(bool show);
    bool IsNoticeShown() const { return m_bNoticeShown; }
    // The notice: a pane over the rows and its text.
    wxWindow* Notice() const { return m_pNotice; }
    wxString NoticeText() const { return m_pNoticeText ? m_pNoticeText->GetLabel() : wxString(); }

    // Edit > Select All.
    void SelectAllRows();

    // The cell texts of a row, as shown, in column order.
    std::vector<std::u16string> RowTexts(long row) const;

    // Drag and drop. Timer 11 scrolls while a drag runs.
    static constexpr int kTypeAheadTimer = 10;
    static constexpr int kAutoScrollTimer = 11;
    // Whether the selected rows may be dragged together.
    bool CanDragSelection();
    // Whether the row, or the tree category, takes the selected rows.
    bool CanDropOnRow(long row);
    bool CanDropOnCategory(int category);
    // Starts a drag of the selection with the image of row; false when the
    // selection cannot be dragged.
    bool BeginDrag(long row);
    // The pointer moved to screen during a drag.
    void DragTo(const wxPoint& screen);
    // Ends a running drag: 0 none or over no target, 1 over an accepting
    // row, 2 over an accepting tree category. The frame's Esc calls it.
    int EndDrag();
    void AutoScroll();
    bool IsDragging() const { return m_bDragging; }
    bool HasDragImage() const { return m_pDragImage != nullptr; }
    long DropHighlightRow() const { return m_nDropRow; }
    wxTreeItemId DropHighlightItem() const { return m_DropTreeItem; }
    // The cursor shown over the last target: 105 accepted, 106 not, 0 none.
    uint32_t DragCursor() const { return m_nDragCursor; }
    uint16_t DropCategory() const { return m_wDropCategory; }
    uint32_t DropRowCode() const { return m_dwDropData; }
    // Where the pointer was at the last move of the drag (screen).
    wxPoint LastDragPoint() const { return m_ptLast; }

    // Context menus: the menu for the selection as it stands (null when
    // none is shown) and where it opens in client co-ordinates, for a
    // request at screen (wxDefaultPosition: from the keyboard).
    std::unique_ptr<wxMenu> BuildContextMenu(const wxPoint& screen, wxPoint& at);
    // The membership submenu's data of the last menu.
    const std::vector<uint16_t>& MenuGroupIds() const { return m_GroupIds; }
    uint32_t MenuMemberKind() const { return m_dwMemberKind; }
    // The group command 36001 + n of the last menu.
    bool OnGroupCommand(int command);
    static constexpr int kFirstGroupCommand = 36001;

    // Text search.
    static bool MatchTexts(const std::vector<std::u16string>& texts,
                           const std::vector<std::u16string>& words, int mode, bool match_case);
    static bool SplitWords(const std::u16string& text, std::vector<std::u16string>& words);
    // SEARCH_MSG_FIND: 1 when a row was found and selected.
    int OnFind(const CSearchRequest* request);
    void OnSearchClosed();
    void SelectAndCenterRow(long row);
    CDlgSearch* SearchDialog() const { return m_pSearchDlg; }
    // The type-ahead text.
    const std::u16string& TypedText() const { return m_strTyped; }
    // The pause after which the next letter starts a new word (2 s; tests
    // whose keys a loaded machine may deliver seconds apart set a longer one).
    void SetTypeAheadPause(int ms) { m_nTypeAheadMs = ms; }

private:
    CQuillmereDoc* Doc() const;
    const CAdrData* Book() const;
    void MarkChanged(long row);
    void ApplySortMark();
    std::vector<uint32_t> Sorted(std::vector<uint32_t> codes) const;
    void SortRows();
    void SetColumnTitle(uint16_t column_id, uint32_t string);
    void PlaceNotice();

    void OnColClick(wxListEvent& event);
    void OnColEndDrag(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void OnSelection(wxListEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnMenuUpdate(wxUpdateUIEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFindEvent(CSearchEvent& event);
    void OnClosedEvent(CSearchEvent& event);

    // The kind bits (16-31) of the selected rows, ORed.
    uint32_t SelectedKinds();
    // The row whose rectangle holds the screen point, -1 for none.
    long RowAtScreen(const wxPoint& screen) const;
    // Drop highlight of a list row, drawn by the list as GTK's keeps none,
    // and of a tree item.
    void SetRowDropHighlight(long row);
    void SetTreeDropHighlight(CVydTreeView* tree, const wxTreeItemId& item);
    void ShowDragCursor(uint32_t cursor);
    // Fills the group list of the membership submenu for the kind.
    void BuildGroupList(const CAdrData& book);
    void ScrollRows(int rows);

    CMainFrame& m_Frame;
    // The column id of every list column, in column order.
    std::vector<uint16_t> m_ColumnIds;
    // The sort: its column id (-1 none) and the direction of the next click
    // on it. A column id, not a header position: the columns may be built
    // anew and the position then name another column.
    int m_nSortColumnId = -1;
    bool m_bAscending = true;
    // The direction the rows are sorted in now.
    bool m_bSortedAscending = true;
    wxWindow* m_pNotice = nullptr;
    wxStaticText* m_pNoticeText = nullptr;
    bool m_bNoticeShown = false;
    // The image list's indexes of the header pictures.
    int m_nTypeHeaderImage = -1;
    int m_nGroupHeaderImage = -1;
    bool m_bFilling = false;

    // The drag.
    std::unique_ptr<wxGenericDragImage> m_pDragImage;
    bool m_bDragging = false;
    bool m_bCaptured = false;
    CVydTreeView* m_pDropTree = nullptr;
    wxTreeItemId m_DropTreeItem;
    long m_nDropRow = -1;
    wxColour m_DropRowBack, m_DropRowText; // the row's colours before its highlight
    uint16_t m_wDropCategory = 0;
    uint32_t m_dwDropData = 0;
    bool m_bHavePoint = false;
    wxPoint m_ptLast; // screen co-ordinates
    uint32_t m_nDragCursor = 0;
    wxTimer m_ScrollTimer;

    // The membership submenu of the last context menu.
    std::vector<std::u16string> m_GroupNames;
    std::vector<uint16_t> m_GroupIds;
    std::vector<uint16_t> m_SelectedIds;
    uint32_t m_dwMemberKind = 0;
    // The enabling the list decided for the items of its open menu.
    std::map<int, bool> m_MenuEnabled;

    // Search and type-ahead.
    CDlgSearch* m_pSearchDlg = nullptr;
    std::u16string m_strTyped;
    int m_nTypeAheadMs = 2000;
    wxTimer m_TypeTimer;
};
