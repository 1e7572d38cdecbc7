// The printer book's entry dialogs: CDlgKvoFaxMember (dialog 135, a fax
// speed-dial entry) and CDlgKvoEmailMember (dialog 139, an e-mail entry).
// One code path over a table of what differs. They edit the entry's id,
// name and number and the groups of its kind it belongs to, check every
// field against what the device takes, ask before saving a duplicate or
// over another entry's id, and on OK leave the results in the caller's
// entry and in GetGroupIds; the book is only read.
#pragma once

#include <vector>

#include "AddressBook/ui/dialogs/id_name_list.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CAdrData;
class CAdrMember;
class CAdrMemberKvoEmail;
class CAdrMemberKvoFax;

// What tells the two entry dialogs apart.
struct CKvoEntryKind {
    uint32_t m_nTemplate;
    uint32_t m_nHelpContext;
    int m_nNumberEdit;      // 1036 or 1057
    size_t m_nNumberLimit;  // 50 or 64
    int m_nHighestId;       // 200 or 100
    uint32_t m_nIdName;     // "Speed Dial Number" (134) or "Address ID" (124)
    uint32_t m_nNumberName; // "Phone Number" (61219) or "E-Mail Address" (61220)
    uint16_t m_nNumberKind; // character kind of the number
    const char16_t* m_pNumberExtra;
    uint32_t m_nNumberHint;   // 61341 or 61284
    uint32_t m_nSameQuestion; // 120 or 121
    uint32_t m_nCaption;      // 61236 or 61240
    uint32_t m_nIcon;         // 133 or 132
    uint16_t m_nHighestGroup; // 6 or 10
    int m_nPickerKind;        // 0 or 1
    int m_nPickerLimit;       // 200 or 10
    // The book's entry of id: false when there is none.
    bool (*m_pEntry)(const CAdrData&, uint16_t id, std::u16string& name, std::u16string& number);
    // The book's group of id: false when there is none.
    bool (*m_pGroup)(const CAdrData&, uint16_t id, std::u16string& name,
                     std::vector<uint16_t>& members);
};

class CDlgKvoMember : public CQuillmereDialog {
public:
    static constexpr int kIdEdit = 1031;
    static constexpr int kSpecifyId = 1032;
    static constexpr int kNameEdit = 1034;
    static constexpr int kGroupList = 1038;
    static constexpr int kMembership = 1039;

    // Appends the chosen groups' ids, in order.
    void GetGroupIds(std::vector<uint16_t>& ids) const;
    void OnOK() override;
    // The membership button's picker.
    void OnMembership();
    CIdNameList& Groups() { return m_List; }

protected:
    CDlgKvoMember(wxWindow* parent, const CKvoEntryKind& kind, const CAdrData& book,
                  CAdrMember& entry, std::u16string& number);
    bool OnInitDialog() override;

private:
    void UpdateCaption();
    void OnSpecifyId();
    std::u16string GroupName(uint16_t id) const;

    const CKvoEntryKind& m_Kind;
    const CAdrData& m_Book;
    CAdrMember& m_Entry;
    std::u16string& m_strNumber;
    uint16_t m_nStartId = 0;
    std::u16string m_strInitialIdText;
    std::vector<uint16_t> m_GroupIds;
    CIdNameList m_List;
};

class CDlgKvoFaxMember : public CDlgKvoMember {
public:
    CDlgKvoFaxMember(wxWindow* parent, const CAdrData& book, CAdrMemberKvoFax& entry);
};

class CDlgKvoEmailMember : public CDlgKvoMember {
public:
    CDlgKvoEmailMember(wxWindow* parent, const CAdrData& book, CAdrMemberKvoEmail& entry);
};
