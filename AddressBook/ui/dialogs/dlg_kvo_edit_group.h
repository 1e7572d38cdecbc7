// The printer book's group dialogs: CDlgKvoFaxEditGroup (dialog 166, a fax
// group) and CDlgKvoEmailEditGroup (dialog 167, an e-mail group), one code
// path over a table of what differs. Members come from the picker and go
// into the caller's group at once; id and name on OK, after the checks and
// the confirmation of the members (or the question for an empty group).
#pragma once

#include <memory>
#include <vector>

#include "AddressBook/ui/dialogs/id_name_list.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CAdrData;
class CAdrGroup;
class CAdrGroupKvoEmail;
class CAdrGroupKvoFax;

struct CKvoGroupKind {
    uint32_t m_nTemplate;
    uint32_t m_nHelpContext;
    int m_nIdDigits;          // the id text's width: 1 ("%d") or 2 ("%02d"), also its limit
    int m_nHighestId;         // 6 or 10
    uint32_t m_nCaption;      // 61238 or 61241
    uint32_t m_nIcon;         // 133 or 132
    uint16_t m_nHighestEntry; // 200 or 100
    int m_nPickerKind;
    int m_nLimit; // 200 or 10: the picker's limit and the rows taken
    bool (*m_pEntry)(const CAdrData&, uint16_t id, std::u16string& name);
    // Copies the book's group of id into group; false when there is none.
    bool (*m_pLoad)(const CAdrData&, uint16_t id, CAdrGroup& group);
    bool (*m_pHasGroup)(const CAdrData&, uint16_t id);
    bool (*m_pEqual)(const CAdrGroup& a, const CAdrGroup& b);
    std::unique_ptr<CAdrGroup> (*m_pClone)(const CAdrGroup&);
};

class CDlgKvoEditGroup : public CQuillmereDialog {
public:
    static constexpr int kIdEdit = 1031;
    static constexpr int kSpecifyId = 1032;
    static constexpr int kNameEdit = 1052;
    static constexpr int kMemberList = 1054;
    static constexpr int kMembership = 1039;

    ~CDlgKvoEditGroup() override;
    void OnOK() override;
    void OnMembership();
    // What the membership button does with the picker's rows on OK.
    void TakeMembers(const std::vector<_IDMEMBER>& rows);
    CIdNameList& Members() { return m_List; }
    bool MembersLoaded() const { return m_bMembersLoaded != 0; }

protected:
    CDlgKvoEditGroup(wxWindow* parent, const CKvoGroupKind& kind, const CAdrData& book,
                     CAdrGroup& group);
    bool OnInitDialog() override;

private:
    void UpdateCaption();
    void OnSpecifyId();
    std::vector<_IDMEMBER> MemberRows() const;

    const CKvoGroupKind& m_Kind;
    const CAdrData& m_Book;
    CAdrGroup& m_Group;
    std::unique_ptr<CAdrGroup> m_pCopy;
    int m_bMembersLoaded = 0;
    std::u16string m_strInitialIdText;
    CIdNameList m_List;
};

class CDlgKvoFaxEditGroup : public CDlgKvoEditGroup {
public:
    CDlgKvoFaxEditGroup(wxWindow* parent, const CAdrData& book, CAdrGroupKvoFax& group);
};

class CDlgKvoEmailEditGroup : public CDlgKvoEditGroup {
public:
    CDlgKvoEmailEditGroup(wxWindow* parent, const CAdrData& book, CAdrGroupKvoEmail& group);
};
