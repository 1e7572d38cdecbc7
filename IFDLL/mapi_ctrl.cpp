/*
 * Imports the entries a user picks in a MAPI address book into a record container. Run opens the
 * book, has SelectEntries show the pick dialog and passes the chosen rows to ReadEntries. WalkRows
 * then sends mail users to GetIndividualData and distribution lists to GetGroupData, which calls
 * WalkRows again for the members. The kind decides whether a user yields fax or e-mail records.
 * The counters are member state shared by the whole walk. An error code ends the walk, and records
 * added before it stay in the container.
 */
#include "IFDLL/mapi_ctrl.h"

#include <ctime>

#include "IFDLL/abif_records.h"
#include "IFDLL/dump_log.h"
#include "IFDLL/import_rules.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/utf16.h"
#include "platform/registry/hive_store.h"

namespace yarnstok {

using namespace kv::addrbook;

namespace {

constexpr uint32_t kPickCaption = 48; // "Import to Address Book"
constexpr uint32_t kPickWell = 49;    // "Address to Import"
constexpr uint32_t kPickButton = 47;  // "Select"

// A text property in either string form.
const Prop* FindText(const Row& row, uint32_t tag) {
    // The tag as given wins. A PT_UNICODE tag is then retried as PT_STRING8 with the same property
    // id, so 0x3001001F becomes 0x3001001E; a tag of another type is retried as PT_MV_STRING8, so
    // pass text tags only.
    if (const Prop* p = FindProp(row, tag))
        return p;
    return FindProp(row, ChangeType(tag, PropType(tag) == PT_UNICODE ? PT_STRING8 : PT_MV_STRING8));
}
// An absent property reads as an empty text; callers that must tell absent from empty test the
// pointer themselves.
std::u16string TextOf(const Prop* p) {
    return p ? Utf8ToUtf16(p->text) : std::u16string();
}

struct PropName {
    uint32_t tag;
    const char* name;
};
// Serves the log only; no import decision reads it. The high 16 bits of a tag are the property id
// and the low 16 its type: 0x3001001F is id 0x3001 with type 0x001F, PT_UNICODE.
constexpr PropName kPropNames[] = {
    {0x0FFF0102, "PR_ENTRYID"},
    {0x0FFE0003, "PR_OBJECT_TYPE"},
    {0x0FF90102, "PR_RECORD_KEY"},
    {0x0E1D001F, "PR_NORMALIZED_SUBJECT"},
    {0x3001001F, "PR_DISPLAY_NAME"},
    {0x3003001F, "PR_EMAIL_ADDRESS"},
    {0x3002001F, "PR_ADDRTYPE"},
    {0x3A06001F, "PR_GIVEN_NAME"},
    {0x39000003, "PR_DISPLAY_TYPE"},
    {0x300B0102, "PR_SEARCH_KEY"},
    {0x30080040, "PR_LAST_MODIFICATION_TIME"},
    {0x3A11001F, "PR_SURNAME"},
    {0x3A13001F, "PR_ORIGINAL_DISPLAY_NAME"},
    {0x3A120102, "PR_ORIGINAL_ENTRYID"},
    {0x3A16001F, "PR_COMPANY_NAME"},
    {0x3A20001F, "PR_TRANSMITABLE_DISPLAY_NAME"},
    {0x3A17001F, "PR_TITLE"},
    {0x3A24001F, "PR_BUSINESS_FAX_NUMBER"},
    {0x3A26001F, "PR_COUNTRY"},
    {0x3A25001F, "PR_HOME_FAX_NUMBER"},
    {0x3A40000B, "PR_SEND_RICH_INFO"},
    {0x3A28001F, "PR_STATE_OR_PROVINCE"},
    {0x3A27001F, "PR_LOCALITY"},
    {0x3A54101F, "PR_CONTACT_ADDRTYPES"},
    {0x3A56101F, "PR_CONTACT_EMAIL_ADDRESSES"},
    {0x3A550003, "PR_CONTACT_DEFAULT_ADDRESS_INDEX"},
};

// The table holds the Unicode forms of the text tags, so a PT_STRING8 tag is matched by id:
// 0x3001001E still gives PR_DISPLAY_NAME. An unlisted tag gives "---", so the result is never null
// and can be appended to a string.
const char* NameOfTag(uint32_t tag) {
    const uint32_t type = PropType(tag);
    for (const PropName& n : kPropNames) {
        if (n.tag == tag)
            return n.name;
        // Both string forms of a tag share its name.
        if (PropId(n.tag) == PropId(tag) &&
            ((PropType(n.tag) == PT_UNICODE && type == PT_STRING8) ||
             (PropType(n.tag) == PT_MV_UNICODE && type == PT_MV_STRING8)))
            return n.name;
    }
    return "---";
}

// The size test must come first: the unsigned subtraction after it would wrap for a tail longer
// than the text.
bool EndsWith(const std::u16string& s, const std::u16string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Places win.ini beside the local-machine hive file: a hive at /a/b/hive gives /a/b/win.ini. A
// hive path without a slash gives ./win.ini.
std::string MapiProfilePath() {
    std::string hive = kv::registry::hive_file_path(kv::registry::Hive::local_machine);
    const size_t slash = hive.rfind('/');
    return (slash == std::string::npos ? std::string(".") : hive.substr(0, slash)) + "/win.ini";
}

uint32_t CMapiCtrl::Run(void* owner, const std::u16string& path, int32_t kind,
                        CAbifData& container) {
    // Kept for SelectEntries, which makes it the owner of the pick dialog. The counters restart
    // here, so one object can run several imports without mixing their totals.
    owner_ = owner;
    m_nExamined = m_nSkipped = m_nAdded = 0;
    if (const uint32_t r = Open(path); r != 0)
        return r;
    std::vector<Row> list;
    // The code from the selection is returned and that of Close dropped, so a cancelled dialog
    // reaches the caller as ABIF_ERR_CANCELLED.
    if (const uint32_t r = SelectEntries(list); r != 0) {
        Close();
        return r;
    }
    // Picking nothing is no error: the counters stay 0 and the result is whatever Close returns.
    if (list.empty())
        return Close();
    const uint32_t r = ReadEntries(list, kind, container);
    // Freed before the result is tested, so success and failure both release the rows.
    FreeAddressList(list);
    if (r != 0) {
        Close();
        return r;
    }
    return Close();
}

uint32_t CMapiCtrl::Read(void* owner, const std::u16string& path, int32_t kind,
                         CAbifData& container, int32_t* examined, int32_t* skipped,
                         int32_t* added) {
    const uint32_t r = Run(owner, path, kind, container);
    // After a failure the three outputs keep the caller's old values, although the member counters
    // may have moved. A null pointer means the caller does not want that count.
    if (r == 0) {
        if (examined)
            *examined = m_nExamined;
        if (skipped)
            *skipped = m_nSkipped;
        if (added)
            *added = m_nAdded;
    }
    return r;
}

uint32_t CMapiCtrl::SelectEntries(std::vector<Row>& list) {
    list.clear();
    if (!book_)
        return ABIF_ERR_FAILED;
    PickRequest request;
    request.owner = owner_;
    request.caption = Utf16ToUtf8(LoadLangString(kPickCaption));
    request.well_title = Utf16ToUtf8(LoadLangString(kPickWell));
    request.button = Utf16ToUtf8(LoadLangString(kPickButton));
    const int32_t r = book_->Address(request, list);
    // A cancel is the user's choice, so it gets its own code and no log line; other failures are
    // logged and become ABIF_ERR_FAILED.
    if (r == MAPI_E_USER_CANCEL)
        return ABIF_ERR_CANCELLED;
    if (r != S_OK) {
        DumpLog().Error(CDumpLog::kImport, "Address: %08x\n", unsigned(r));
        return ABIF_ERR_FAILED;
    }
    return 0;
}

uint32_t CMapiCtrl::WalkRows(const std::vector<Row>& rows, int32_t kind, CAbifData& container) {
    for (const Row& row : rows) {
        const Prop* id = FindProp(row, PR_ENTRYID);
        const Prop* type = FindProp(row, PR_OBJECT_TYPE);
        uint32_t r = 0;
        // Without an entry id the row cannot be opened, and without a type it cannot be routed, so
        // it counts as examined and skipped and the walk goes on. The branches below rely on this
        // test when they dereference both pointers.
        if (row.empty() || id == nullptr || type == nullptr) {
            ++m_nExamined;
            ++m_nSkipped;
        } else if (type->number == MAPI_MAILUSER) {
            r = GetIndividualData(id->text, kind, container);
        } else if (type->number == MAPI_DISTLIST) {
            r = GetGroupData(id->text, kind, container);
        } else {
            ++m_nExamined;
            ++m_nSkipped;
        }
        // Inside a nested list this return also ends the outer walks, because GetGroupData passes
        // the code up.
        if (r != 0)
            return r;
    }
    return 0;
}

uint32_t CMapiCtrl::ReadEntries(const std::vector<Row>& list, int32_t kind, CAbifData& container) {
    // Cleared once per run and not in WalkRows, which also runs for nested lists and would
    // otherwise forget the lists already entered.
    lists_seen_.clear();
    return WalkRows(list, kind, container);
}

// Two outcomes count as skipped but differ in effect: failing to open or read the user returns an
// error and ends the import, while a user who yields no record returns 0 and the walk continues.
uint32_t CMapiCtrl::GetIndividualData(const std::string& entry_id, int32_t kind,
                                      CAbifData& container) {
    ++m_nExamined;
    std::unique_ptr<Entry> user;
    if (const int32_t r = book_ ? book_->OpenEntry(entry_id, user) : MAPI_E_CALL_FAILED;
        r != S_OK) {
        DumpLog().Error(CDumpLog::kImport, "GetIndividualData:OpenEntry %08x\n", unsigned(r));
        ++m_nSkipped;
        return ABIF_ERR_FAILED;
    }
    DumpProps(*user);
    Row props;
    const std::vector<uint32_t> tags = {PR_NORMALIZED_SUBJECT, PR_DISPLAY_NAME,
                                        PR_COMPANY_NAME,       PR_COMMENT,
                                        PR_PRIMARY_FAX_NUMBER, PR_BUSINESS_FAX_NUMBER,
                                        PR_HOME_FAX_NUMBER,    PR_EMAIL_ADDRESS,
                                        PR_ADDRTYPE,           PR_CONTACT_EMAIL_ADDRESSES,
                                        PR_CONTACT_ADDRTYPES,  PR_CONTACT_DEFAULT_ADDRESS_INDEX};
    if (const int32_t r = user->GetProps(tags, props); r != S_OK) {
        DumpLog().Error(CDumpLog::kImport, "GetIndividualData:GetProps %08x\n", unsigned(r));
        ++m_nSkipped;
        return ABIF_ERR_FAILED;
    }
    const NameProps names = GetNameProps(props);
    // Comparing totals counts the user once, however many records result. With 5 added before and
    // two fax numbers accepted, m_nAdded becomes 7 and the user is not skipped; if it is still 5,
    // the user is.
    const int32_t before = m_nAdded;
    uint32_t result = 0;
    // A user with neither a subject nor a display name yields nothing. Kinds 1, 2 and 4 take fax
    // numbers and kind 8 mail addresses; another kind adds no record and leaves the user skipped.
    if (names.has_name) {
        if (kind == 1 || kind == 2 || kind == 4)
            result =
                AddFaxNumbers(props, kind, container, names.name, names.company, names.comment);
        else if (kind == 8)
            result = AddMailAddresses(props, container, names.name);
    }
    if (m_nAdded == before)
        ++m_nSkipped;
    return result;
}

// The list itself changes no counter; its members do, through WalkRows. A list met again returns 0
// at once, so its members are neither counted nor added a second time.
uint32_t CMapiCtrl::GetGroupData(const std::string& entry_id, int32_t kind, CAbifData& container) {
    // A list that contains itself, directly or through others, is walked
    // once per run: without this it recursed until the stack ran out.
    if (!lists_seen_.insert(entry_id).second)
        return 0;
    std::unique_ptr<Entry> list;
    std::vector<Row> rows;
    // The contents are read only after a successful open, and both failures share the log line and
    // the result below.
    int32_t r = book_ ? book_->OpenEntry(entry_id, list) : MAPI_E_CALL_FAILED;
    if (r == S_OK)
        r = list->GetContents(rows);
    if (r != S_OK) {
        DumpLog().Error(CDumpLog::kImport, "GetGroupData:OpenEntry %08x\n", unsigned(r));
        return ABIF_ERR_FAILED;
    }
    const uint32_t result = WalkRows(rows, kind, container);
    FreeBuffer(rows);
    return result;
}

void CMapiCtrl::FreeAddressList(std::vector<Row>& list) {
    FreeBuffer(list);
}

void CMapiCtrl::DumpProps(Entry& mail_user) {
    // Fetching all properties serves only the log, so this leaves before GetAllProps when the
    // level is below kInfo. A failed fetch is ignored and does not affect the import.
    if (DumpLog().GetLevel() < CDumpLog::kInfo)
        return;
    Row props;
    if (mail_user.GetAllProps(props) != S_OK)
        return;
    DumpLog().Info(CDumpLog::kImport, "lpMailUser->GetProps\n");
    for (const Prop& p : props) {
        char head[16];
        // Eight hex digits, the bracket and the terminator take 10 of the 16 bytes.
        std::snprintf(head, sizeof head, "%08x(", unsigned(p.tag));
        const std::string line = std::string(head) + NameOfTag(p.tag) + "): ";
        switch (PropType(p.tag)) {
        case PT_LONG:
            DumpLog().Info(CDumpLog::kImport, "%s%d\n", line.c_str(), int(p.number));
            break;
        case PT_UNICODE:
        case PT_STRING8:
            DumpLog().Info(CDumpLog::kImport, "%s[%s]\n", line.c_str(), p.text.c_str());
            break;
        case PT_MV_UNICODE:
        case PT_MV_STRING8:
            DumpLog().Info(CDumpLog::kImport, "%sMV[%d]\n", line.c_str(), int(p.list.size()));
            for (const std::string& v : p.list)
                DumpLog().Info(CDumpLog::kImport, "  [%s]\n", v.c_str());
            break;
        default:
            DumpLog().Info(CDumpLog::kImport, "%s---\n", line.c_str());
            break;
        }
    }
}

CMapiCtrl::NameProps CMapiCtrl::GetNameProps(const Row& props) {
    NameProps n;
    const Prop* subject = FindText(props, PR_NORMALIZED_SUBJECT);
    const Prop* display = FindText(props, PR_DISPLAY_NAME);
    n.has_name = subject != nullptr || display != nullptr;
    // The subject goes before the display name, and presence decides, not content: a subject that
    // is present but empty is still used.
    n.name = TextOf(subject ? subject : display);
    n.company = TextOf(FindText(props, PR_COMPANY_NAME));
    n.comment = TextOf(FindText(props, PR_COMMENT));
    return n;
}

uint32_t CMapiCtrl::AddFaxNumbers(const Row& props, int32_t kind, CAbifData& container,
                                  const std::u16string& name, const std::u16string& company,
                                  const std::u16string& comment) {
    const bool has_subject = FindText(props, PR_NORMALIZED_SUBJECT) != nullptr;
    const Prop* type = FindText(props, PR_ADDRTYPE);
    const Prop* email = FindText(props, PR_EMAIL_ADDRESS);
    const Prop* faxes[3] = {FindText(props, PR_PRIMARY_FAX_NUMBER),
                            FindText(props, PR_BUSINESS_FAX_NUMBER),
                            FindText(props, PR_HOME_FAX_NUMBER)};
    const bool has_contacts = FindText(props, PR_CONTACT_EMAIL_ADDRESSES) != nullptr;
    // An entry that has a subject, an address type other than "FAX" and no contact address list
    // gives no fax numbers. If the type or the subject is absent, or the contact list is present,
    // the search goes on.
    if (type != nullptr && type->text != "FAX" && has_subject && !has_contacts)
        return 0;
    std::vector<std::u16string> numbers;
    // The address can tell which of the numbers was picked. For "Ann@5550100" the tail is
    // "@5550100"; if the business number is "5550100", it alone is imported, even when a home
    // number exists too.
    if (email != nullptr) {
        const std::u16string address = TextOf(email);
        const size_t at = address.rfind(u'@');
        if (at != std::u16string::npos) {
            const std::u16string tail = address.substr(at);
            for (const Prop* f : faxes)
                if (f != nullptr && EndsWith(tail, TextOf(f))) {
                    numbers.push_back(TextOf(f));
                    break;
                }
        }
    }
    // With no match, each number present is taken, in the order primary, business, home, so one
    // user can give up to three records.
    if (numbers.empty())
        for (const Prop* f : faxes)
            if (f != nullptr)
                numbers.push_back(TextOf(f));
    for (const std::u16string& number : numbers) {
        // Only kind 2 carries the company and comment along; the other fax kinds store just name
        // and number.
        const uint32_t r = kind == 2 ? AddMyFax(container, name, number, company, comment)
                                     : AddFax(container, name, number);
        if (r != 0)
            return r;
    }
    return 0;
}

// Adds the SMTP addresses of the contact list first, then the single address, unless that one is
// the list's default and was already handled.
uint32_t CMapiCtrl::AddMailAddresses(const Row& props, CAbifData& container,
                                     const std::u16string& name) {
    const Prop* type = FindText(props, PR_ADDRTYPE);
    const Prop* email = FindText(props, PR_EMAIL_ADDRESS);
    const Prop* types = FindText(props, PR_CONTACT_ADDRTYPES);
    const Prop* def = FindProp(props, PR_CONTACT_DEFAULT_ADDRESS_INDEX);
    const Prop* list = FindText(props, PR_CONTACT_EMAIL_ADDRESSES);
    std::string remembered;
    bool have_remembered = false;
    if (list != nullptr)
        for (size_t i = 0; i < list->list.size(); ++i) {
            // The two lists run in parallel by index. Once types are present, an address without a
            // type at its index is passed over like a non-SMTP one; with no types at all, each
            // address is tried.
            if (types != nullptr && (i >= types->list.size() || types->list[i] != "SMTP"))
                continue;
            if (const uint32_t r = AddEMail(container, name, Utf8ToUtf16(list->list[i])); r != 0)
                return r;
            // The default index counts positions in the whole list, passed-over addresses
            // included. With addresses a and b and default 1, b is remembered, and a single
            // address equal to b is not added again below.
            if (def != nullptr && int32_t(i) == def->number) {
                remembered = list->list[i];
                have_remembered = true;
            }
        }
    if (email != nullptr) {
        // A missing type is accepted as it is; only a type that is present and not "SMTP" stops
        // the address.
        if (type != nullptr && type->text != "SMTP")
            return 0;
        if (have_remembered && email->text == remembered)
            return 0;
        return AddEMail(container, name, TextOf(email));
    }
    return 0;
}

uint32_t CMapiCtrl::AddMyFax(CAbifData& container, const std::u16string& name,
                             const std::u16string& phone, const std::u16string& company,
                             const std::u16string& comment) {
    CAbifMyFaxData r{};
    SetField(&r, fields::myfax::name, name);
    SetField(&r, fields::myfax::phone, phone);
    SetField(&r, fields::myfax::company, company);
    SetField(&r, fields::myfax::note, comment);
    // The texts are read back from the record, so the test judges what would be stored. A rejected
    // record returns 0, which lets the caller go on to the next number.
    if (GetField(&r, fields::myfax::name).empty() ||
        !IsValidPhoneText(GetField(&r, fields::myfax::phone)))
        return 0;
    // Numbers follow the container's current count: the first record in an empty container gets 1,
    // and after 4 records the next gets 5.
    SetField(&r, fields::myfax::number, uint16_t(container.MyFax().GetCount() + 1));
    SetField(&r, fields::myfax::comm_mode, uint8_t(0));
    SetField(&r, fields::myfax::update_time, int64_t(std::time(nullptr)));
    const uint32_t added = container.MyFax().Add(1, &r);
    // Only a record the container accepted is counted. Its error code goes up unchanged and ends
    // the walk.
    if (added == 0)
        ++m_nAdded;
    return added;
}

uint32_t CMapiCtrl::AddFax(CAbifData& container, const std::u16string& name,
                           const std::u16string& number) {
    CAbifFaxData r{};
    SetField(&r, fields::fax::name, name);
    SetField(&r, fields::fax::fax, number);
    // Checked while the number field is still 0; the number is assigned only to an entry that
    // passes, so a rejected one leaves no gap.
    if (!IsValidFaxEntry(r))
        return 0;
    SetField(&r, fields::fax::number, uint16_t(container.Fax().GetCount() + 1));
    const uint32_t added = container.Fax().Add(1, &r);
    if (added == 0)
        ++m_nAdded;
    return added;
}

uint32_t CMapiCtrl::AddEMail(CAbifData& container, const std::u16string& name,
                             const std::u16string& address) {
    CAbifEMailData r{};
    SetField(&r, fields::email::name, name);
    SetField(&r, fields::email::address, address);
    // An invalid name or address is dropped with result 0, so the user's remaining addresses are
    // still tried.
    if (!IsValidEMailEntry(r))
        return 0;
    SetField(&r, fields::email::number, uint16_t(container.EMail().GetCount() + 1));
    const uint32_t added = container.EMail().Add(1, &r);
    if (added == 0)
        ++m_nAdded;
    return added;
}

} // namespace yarnstok
