// CVydListView: the record list, the upper right pane. A report list of
// the records of the tree's category: one row per record, carrying its row
// code, with the cells of list_rows.h in the columns of the document's
// layout. It is refilled or patched whenever the document changes a book,
// sorts by any shown column (list_sort.h), filters by the search box, shows
// the no-device notice over the printer categories before the device was
// read, colours edited rows and feeds the detail pane.
#pragma once

#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/ui/list_rows.h"

class CMainFrame;
class CQuillmereDoc;

class CVydListView : public wxListCtrl, public CDocListView {
public:
    // The background of a row whose record was edited since the last read
    // or save.
    static const wxColour kChangedRowColour; // RGB 255, 255, 153

    CVydListView(wxWindow* parent, CMainFrame& frame);

    // The first update: images, columns, the first sort by the column at
    // position 0 and the notice.
    void OnInitialUpdate();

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
};
