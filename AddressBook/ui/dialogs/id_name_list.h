// The sortable id/name lists of the picker, the confirmation and the entry
// and group dialogs: rows of {id, name} with the id as item data, sorted by
// id (column 0 of a two-column list) or by name with the editor's collation,
// each click of the sort column reversing the order, the sort column's
// header marked ascending (icon 182) or descending (icon 181).
#pragma once

#include <wx/listctrl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AddressBook/ui/dialogs/member_picker_rules.h"

class CIdNameList {
public:
    // The header marks, as the lists' header image list numbers them.
    static constexpr int kMarkDescending = 0; // icon 181
    static constexpr int kMarkAscending = 1;  // icon 182

    // Sets list up: show the selection always, the row icon (0 none), the
    // columns: with name_only one name column titled name_title, else
    // "ID" and the name column, of the widths given.
    void Attach(wxListCtrl* list, bool name_only, uint32_t row_icon, uint32_t name_title,
                int id_width, int name_width);
    wxListCtrl* List() const { return m_pList; }

    // The names the name sort reads (every id of the kind).
    void SetNames(std::map<uint16_t, std::u16string> names) { m_Names = std::move(names); }
    void AddName(uint16_t id, const std::u16string& name) { m_Names[id] = name; }

    // Appends a row: "%03d" (or the name when name-only) with the name beside.
    long AddRow(const _IDMEMBER& row);
    void Clear();
    // The rows as shown, from the top: id from the item data, name from
    // the name column.
    std::vector<_IDMEMBER> Rows() const;
    std::vector<uint16_t> Ids() const;

    // The first sort: column 0's rule ascending; the next click descends.
    void InitialSort();
    // A click on column c.
    void OnColumnClick(int c);
    // Sorted again as last sorted (after rows were replaced).
    void Resort();

    int SortColumn() const { return m_nSortColumn; }
    bool NextAscending() const { return m_bNextAscending; }
    // The mark on column c's header, -1 none.
    int HeaderMark(int c) const;

private:
    void Sort(int c, bool ascending);
    void Mark(int c, int mark);
    bool ById(int c) const { return !m_bNameOnly && c == 0; }

    wxListCtrl* m_pList = nullptr;
    bool m_bNameOnly = false;
    bool m_bRowIcon = false;
    std::map<uint16_t, std::u16string> m_Names;
    int m_nSortColumn = 0;
    bool m_bNextAscending = true;
    std::map<int, int> m_Marks;
};
