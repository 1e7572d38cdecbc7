// CDlgKvoPcEditMember (dialog 138): the membership picker behind every
// "Group &Membership..." button. Candidates on the left, the chosen rows on
// the right, moved by Add, Delete, double clicks and drag and drop under
// the member limit; OK hands the right list back as shown. It never
// changes the book, which it reads for the groups' member counts only.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "AddressBook/ui/dialogs/id_name_list.h"
#include "AddressBook/ui/dialogs/member_picker_rules.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"
#include "AddressBook/ui/dialogs/two_list_drag.h"

class CAdrData;
namespace kv::ui {
class CDlgListCtrl;
}

class CDlgKvoPcEditMember : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 138;
    static constexpr uint32_t kHelpContext = 1008;
    static constexpr int kAdd = 1046;
    static constexpr int kDelete = 1022;
    static constexpr int kLeftCaption = 1044;
    static constexpr int kRightCaption = 1053;
    static constexpr int kLeftList = 1045;
    static constexpr int kRightList = 1038;

    // result: filled on OK only; the arrays and the book stay the caller's.
    CDlgKvoPcEditMember(wxWindow* parent, const _EDITMEMBERPARAM& param,
                        std::vector<_IDMEMBER>& result, const CAdrData* book);
    ~CDlgKvoPcEditMember() override;

    void OnOK() override;

    // The moves as the buttons make them.
    void OnAdd();
    void OnDelete();
    CIdNameList& Left() { return m_Left; }
    CIdNameList& Right() { return m_Right; }
    bool Dragging() const { return m_Drag.Dragging(); }

protected:
    bool OnInitDialog() override;

private:
    kv::ui::CDlgListCtrl* ListOf(int which) const;
    void Move(int from, int to);
    void EnableButtons();

    _EDITMEMBERPARAM m_Param;
    std::vector<_IDMEMBER>& m_Result;
    const CAdrData* m_pBook;
    std::set<uint16_t> m_ChosenAtOpen;
    CIdNameList m_Left;
    CIdNameList m_Right;
    CTwoListDrag m_Drag;
};
