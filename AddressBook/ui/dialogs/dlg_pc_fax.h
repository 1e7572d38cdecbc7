// The PC-fax book's dialogs: CDlgPcFaxMember (dialog 141, an entry with its
// groups) and CDlgPcFaxGroup (dialog 163, a group of at most 30 entries).
// Saving stamps the record with the model's clock (AdrTimeService), even
// when nothing changed.
#pragma once

#include <vector>

#include "AddressBook/model/adr_group.h"
#include "AddressBook/ui/dialogs/id_name_list.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CAdrData;
class CAdrMemberPcFax;

class CDlgPcFaxMember : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 141;
    static constexpr uint32_t kHelpContext = 1006;
    static constexpr int kNameEdit = 1034;
    static constexpr int kPhoneEdit = 1036;
    static constexpr int kCompanyEdit = 1008;
    static constexpr int kNoteEdit = 1011;
    static constexpr int kGroupList = 1038;
    static constexpr int kMembership = 1039;

    CDlgPcFaxMember(wxWindow* parent, const CAdrData& book, CAdrMemberPcFax& entry);
    void GetGroupIds(std::vector<uint16_t>& ids) const;
    void OnOK() override;
    void OnMembership();
    CIdNameList& Groups() { return m_List; }

protected:
    bool OnInitDialog() override;

private:
    void UpdateCaption();

    const CAdrData& m_Book;
    CAdrMemberPcFax& m_Entry;
    uint16_t m_nId;
    std::vector<uint16_t> m_GroupIds;
    CIdNameList m_List;
};

class CDlgPcFaxGroup : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 163;
    static constexpr uint32_t kHelpContext = 1007;
    static constexpr int kNameEdit = 1052;
    static constexpr int kMemberList = 1054;
    static constexpr int kMembership = 1039;

    CDlgPcFaxGroup(wxWindow* parent, const CAdrData& book, CAdrGroupPcFax& group);
    void OnOK() override;
    void OnMembership();
    // What the membership button does with the picker's rows on OK.
    void TakeMembers(const std::vector<_IDMEMBER>& rows);
    CIdNameList& Members() { return m_List; }

protected:
    bool OnInitDialog() override;

private:
    void UpdateCaption();
    std::vector<_IDMEMBER> MemberRows() const;

    const CAdrData& m_Book;
    CAdrGroupPcFax& m_Group;
    CAdrGroupPcFax m_Copy;
    CIdNameList m_List;
};
