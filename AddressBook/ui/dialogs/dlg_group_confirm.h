// CDlgGroupConfirm (dialog 165 "Confirm"): the last step of saving a changed
// group: its name and members, sortable, and OK or Cancel. It changes nothing.
#pragma once

#include <vector>

#include "AddressBook/ui/dialogs/id_name_list.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CDlgGroupConfirm : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 165;
    static constexpr uint32_t kHelpContext = 1009;
    static constexpr int kList = 1033;

    // id_column: 1 for printer-book groups (an "ID" column), 0 for PC-fax groups.
    CDlgGroupConfirm(const std::u16string& group_name, const std::vector<_IDMEMBER>& rows,
                     int id_column, uint32_t row_icon, wxWindow* parent);
    CIdNameList& List() { return m_List; }

protected:
    bool OnInitDialog() override;

private:
    std::u16string m_strName;
    const std::vector<_IDMEMBER>& m_Rows;
    int m_bIdColumn;
    uint32_t m_nRowIcon;
    CIdNameList m_List;
};

// The member rows of a group in the member set's order: each member whose
// entry the book holds among the kind's entries, with the entry's name.
class CAdrData;
class CAdrGroup;
std::vector<_IDMEMBER> FaxMemberRows(const CAdrData& book, const CAdrGroup& group);
std::vector<_IDMEMBER> EmailMemberRows(const CAdrData& book, const CAdrGroup& group);
std::vector<_IDMEMBER> PcFaxMemberRows(const CAdrData& book, const CAdrGroup& group);
