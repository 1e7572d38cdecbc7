// CDlgDisplayItemConfig (dialog 132 "Customize View"): which optional
// columns the record list shows, and in which order. "Type" and "Register /
// Group" always lead and never appear in either list; rows move by Add,
// Delete, double clicks and drags between the two lists, Up and Down order
// the shown ones, Reset brings back the first layout. OK rewrites the
// caller's column order; widths stay.
#pragma once

#include <memory>
#include <vector>

#include "AddressBook/doc/user_info.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"
#include "AddressBook/ui/dialogs/two_list_drag.h"

namespace kv::ui {
class CDlgListCtrl;
}

class CDlgDisplayItemConfig : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 132;
    static constexpr uint32_t kHelpContext = 1011;
    static constexpr int kHidden = 1019;
    static constexpr int kShown = 1020;
    static constexpr int kAdd = 1021;
    static constexpr int kDelete = 1022;
    static constexpr int kDown = 1023;
    static constexpr int kUp = 1024;
    static constexpr int kReset = 1025;

    CDlgDisplayItemConfig(wxWindow* parent, std::vector<uint16_t>& order,
                          const std::vector<_COLUMNDATA>& columns);
    ~CDlgDisplayItemConfig() override;

    void OnOK() override;
    // Moves the selected rows of source to the end of target.
    void MoveSelected(kv::ui::CDlgListCtrl& target, kv::ui::CDlgListCtrl& source);
    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnReset();
    kv::ui::CDlgListCtrl& Hidden() const;
    kv::ui::CDlgListCtrl& Shown() const;
    // The column ids of a list, from the top.
    static std::vector<uint16_t> Ids(const wxListCtrl& list);
    bool Dragging() const { return m_Drag.Dragging(); }

protected:
    bool OnInitDialog() override;

private:
    void Append(wxListCtrl& list, uint16_t id);
    const _COLUMNDATA* Column(uint16_t id) const;
    // The text of column id's row: its title.
    wxString RowText(uint16_t id) const;
    void EnableButtons();

    std::vector<uint16_t>& m_Order;
    std::vector<_COLUMNDATA> m_Columns;
    CTwoListDrag m_Drag; // list 1 the hidden columns, 2 the shown ones
};
