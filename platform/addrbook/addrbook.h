// The address-book provider interface: what the library's address-book
// reader needs of the Windows Address Book and MAPI, over our own back ends.
//
//   AddrBook   an opened book: entries by entry id, the book's own entries
//              for the pick, and the modal pick (Address)
//   Entry      one opened entry: properties by MAPI tag, the contents table
//              of a distribution list
//   Session    a MAPI logon: opens its address book, logs off
//
// Properties carry the public MAPI tags; a tag asked for that an entry
// lacks comes back with the error type (PT_ERROR), as MAPI does. Texts are
// UTF-8. Back ends: vCard files (vcard_addrbook.h, also built as the
// plugin that "WABOpen" and MAPI load) and an in-memory book for tests
// (memory_addrbook.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::addrbook {

// Property types (the low 16 bits of a tag).
inline constexpr uint32_t PT_LONG = 0x0003;
inline constexpr uint32_t PT_ERROR = 0x000A;
inline constexpr uint32_t PT_STRING8 = 0x001E;
inline constexpr uint32_t PT_UNICODE = 0x001F;
inline constexpr uint32_t PT_BINARY = 0x0102;
inline constexpr uint32_t PT_MV_STRING8 = 0x101E;
inline constexpr uint32_t PT_MV_UNICODE = 0x101F;
inline constexpr uint32_t PropType(uint32_t tag) {
    return tag & 0xFFFF;
}
inline constexpr uint32_t PropId(uint32_t tag) {
    return tag >> 16;
}
inline constexpr uint32_t ChangeType(uint32_t tag, uint32_t type) {
    return (tag & 0xFFFF0000u) | type;
}

// The tags the reader uses.
inline constexpr uint32_t PR_ENTRYID = 0x0FFF0102;
inline constexpr uint32_t PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr uint32_t PR_RECORD_KEY = 0x0FF90102;
inline constexpr uint32_t PR_NORMALIZED_SUBJECT = 0x0E1D001F;
inline constexpr uint32_t PR_DISPLAY_NAME = 0x3001001F;
inline constexpr uint32_t PR_ADDRTYPE = 0x3002001F;
inline constexpr uint32_t PR_EMAIL_ADDRESS = 0x3003001F;
inline constexpr uint32_t PR_COMMENT = 0x3004001F;
inline constexpr uint32_t PR_COMPANY_NAME = 0x3A16001F;
inline constexpr uint32_t PR_PRIMARY_FAX_NUMBER = 0x3A23001F;
inline constexpr uint32_t PR_BUSINESS_FAX_NUMBER = 0x3A24001F;
inline constexpr uint32_t PR_HOME_FAX_NUMBER = 0x3A25001F;
inline constexpr uint32_t PR_CONTACT_ADDRTYPES = 0x3A54101F;
inline constexpr uint32_t PR_CONTACT_DEFAULT_ADDRESS_INDEX = 0x3A550003;
inline constexpr uint32_t PR_CONTACT_EMAIL_ADDRESSES = 0x3A56101F;

inline constexpr int32_t MAPI_MAILUSER = 6;
inline constexpr int32_t MAPI_DISTLIST = 8;

// Results, with MAPI's numbers.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t MAPI_E_CALL_FAILED = int32_t(0x80004005);
inline constexpr int32_t MAPI_E_NO_SUPPORT = int32_t(0x80040102);
inline constexpr int32_t MAPI_E_NOT_FOUND = int32_t(0x8004010F);
inline constexpr int32_t MAPI_E_USER_CANCEL = int32_t(0x80040113);

// One property value; which member holds it follows from the tag's type.
struct Prop {
    uint32_t tag = 0;
    int32_t number = 0;            // PT_LONG (PT_ERROR: the error)
    std::string text;              // PT_UNICODE, PT_STRING8, PT_BINARY (bytes)
    std::vector<std::string> list; // PT_MV_UNICODE, PT_MV_STRING8

    static Prop Long(uint32_t tag, int32_t v);
    static Prop Text(uint32_t tag, std::string v);
    static Prop List(uint32_t tag, std::vector<std::string> v);
    static Prop Error(uint32_t tag, int32_t error = MAPI_E_NOT_FOUND);
};
using Row = std::vector<Prop>;

// The property of tag in row, or null when it is missing or of the error type.
const Prop* FindProp(const Row& row, uint32_t tag);

class Entry {
public:
    virtual ~Entry() = default;
    virtual int32_t ObjectType() const = 0;
    // One value per tag asked for, in order (PT_ERROR for a missing one).
    virtual int32_t GetProps(const std::vector<uint32_t>& tags, Row& out) = 0;
    // Every property the entry has.
    virtual int32_t GetAllProps(Row& out) = 0;
    // A distribution list's members, each row with PR_DISPLAY_NAME,
    // PR_ENTRYID and PR_OBJECT_TYPE; MAPI_E_NO_SUPPORT for a person.
    virtual int32_t GetContents(std::vector<Row>& rows) = 0;
};

// What the pick dialog shows: caption, the title of the picked well and
// its button (texts in UTF-8), and the window it is modal to.
struct PickRequest {
    void* owner = nullptr;
    std::string caption;
    std::string well_title;
    std::string button;
};

class AddrBook {
public:
    virtual ~AddrBook() = default;
    virtual int32_t OpenEntry(const std::string& entry_id, std::unique_ptr<Entry>& out) = 0;
    // The book's entries as the pick shows them (PR_DISPLAY_NAME,
    // PR_ENTRYID, PR_OBJECT_TYPE), in book order.
    virtual int32_t Contents(std::vector<Row>& rows) = 0;
    // The modal pick: the rows of the chosen entries; MAPI_E_USER_CANCEL
    // when cancelled. Goes through the pick back end (pick.h).
    virtual int32_t Address(const PickRequest& request, std::vector<Row>& picked);
};

class Session {
public:
    virtual ~Session() = default;
    virtual int32_t OpenAddressBook(void* owner, std::unique_ptr<AddrBook>& out) = 0;
    virtual int32_t Logoff(void* owner) = 0;
};

} // namespace kv::addrbook
