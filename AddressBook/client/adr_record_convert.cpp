/*
 * Converts single entries between the editor's model classes and the library's fixed-size records,
 * one ToRecord and FromRecord pair for each kind. The field descriptors in yarnstok::fields say
 * where a value lies, and the small templates at the top add the shared rules: cut texts, checked
 * ids, zeroed records. The functions hold no state. adr_record_families calls them for each entry
 * and turns a false answer into kBadRecord.
 */
#include "AddressBook/client/adr_record_convert.h"

#include <cstring>

#include "IFDLL/abif_records.h"

namespace adr_convert {

namespace f = yarnstok::fields;
using yarnstok::GetField;
using yarnstok::GetMembers;
using yarnstok::SetField;
using yarnstok::SetMembers;

namespace {

// The first half of a surrogate pair lies in D800 to DBFF, the second half in DC00 to DFFF. A cut
// is wrong only directly after a first half, so this one test is enough.
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// One unit is held back for the terminator: a field of 32 units takes at most 31 units of text.
void SetText(void* r, yarnstok::TextField field, const std::u16string& text) {
    SetField(r, field, CutToUnits(text, field.units - 1));
}

// The model's setters throw the bad-argument integer for an id outside the
// kind's range: the conversion fails.
template <class T> bool SetIdOf(T& object, uint16_t id) {
    // Only a thrown int means a bad id. Other exceptions, such as bad_alloc, pass through to the
    // caller, which handles them itself.
    try {
        object.SetId(id);
        return true;
    } catch (int) {
        return false;
    }
}

// Whether the object's id lies in its kind's range (an object whose id was
// never set has 0).
template <class T> bool InRange(const T& object) {
    // Setting the id on a fresh object of the same type runs the setter's own range check, so the
    // limits are not repeated here and the tested object stays unchanged.
    T probe;
    return SetIdOf(probe, object.GetId());
}

template <class G> void SetMembersOf(void* r, yarnstok::MembersField field, const G& g) {
    SetMembers(r, field, g.GetMembers());
}

// Members are added to those g already has, so the caller must pass a new group for each record.
template <class G> void AddMembersOf(const void* r, yarnstok::MembersField field, G& g) {
    for (uint16_t id : GetMembers(r, field))
        g.AddMember(id);
}

// Callers pass uninitialised records, so bytes that no field sets would otherwise reach the
// library with stray contents. Fits only plain record types without constructors or owned memory.
template <class R> void Zero(R& r) {
    std::memset(static_cast<void*>(&r), 0, sizeof r);
}

} // namespace

std::u16string_view CutToUnits(std::u16string_view text, size_t units) {
    if (text.size() <= units)
        return text;
    // With "ab" and one surrogate pair, four units in all, a cut to 3 would end on the first half;
    // units drops to 2 and "ab" remains. The test for 0 keeps the index from wrapping.
    if (units > 0 && IsHighSurrogate(text[units - 1]))
        --units;
    // The result is a view into the caller's text and must not outlive it.
    return text.substr(0, units);
}

// Zeroing comes before the range check, so a refused entry leaves an empty record and not a
// half-filled one.
bool ToRecord(const CAdrMemberPcFax& m, CAbifMyFaxData& r) {
    Zero(r);
    if (!InRange(m))
        return false;
    SetField(&r, f::myfax::number, m.GetId());
    SetText(&r, f::myfax::name, m.GetName());
    SetText(&r, f::myfax::phone, m.m_strPhoneNumber);
    SetText(&r, f::myfax::company, m.m_strCompany);
    SetText(&r, f::myfax::note, m.m_strNote);
    // The record keeps one byte of the model's 16-bit mode.
    SetField(&r, f::myfax::comm_mode, uint8_t(m.m_nCommMode));
    SetField(&r, f::myfax::update_time, m.m_tUpdated);
    return true;
}

bool FromRecord(const CAbifMyFaxData& r, CAdrMemberPcFax& m) {
    // The id is set first, so a record with a bad number is refused before its texts are copied.
    if (!SetIdOf(m, GetField(&r, f::myfax::number)))
        return false;
    m.SetName(GetField(&r, f::myfax::name));
    m.m_strPhoneNumber = GetField(&r, f::myfax::phone);
    m.m_strCompany = GetField(&r, f::myfax::company);
    m.m_strNote = GetField(&r, f::myfax::note);
    // Only the low byte was stored: a mode of 0x0102 comes back as 0x02.
    m.m_nCommMode = GetField(&r, f::myfax::comm_mode);
    m.m_tUpdated = GetField(&r, f::myfax::update_time);
    return true;
}

// Member ids are written as they stand; whether the book holds such members is not checked here.
bool ToRecord(const CAdrGroupPcFax& g, CAbifMyFaxGroupData& r) {
    Zero(r);
    if (!InRange(g))
        return false;
    SetField(&r, f::myfax_group::number, g.GetId());
    SetText(&r, f::myfax_group::name, g.GetName());
    SetField(&r, f::myfax_group::update_time, g.m_tUpdated);
    SetMembersOf(&r, f::myfax_group::members, g);
    return true;
}

bool FromRecord(const CAbifMyFaxGroupData& r, CAdrGroupPcFax& g) {
    if (!SetIdOf(g, GetField(&r, f::myfax_group::number)))
        return false;
    g.SetName(GetField(&r, f::myfax_group::name));
    g.m_tUpdated = GetField(&r, f::myfax_group::update_time);
    AddMembersOf(&r, f::myfax_group::members, g);
    return true;
}

// Fax entries carry no update time, unlike the PC-fax ones.
bool ToRecord(const CAdrMemberKvoFax& m, CAbifFaxData& r) {
    Zero(r);
    if (!InRange(m))
        return false;
    SetField(&r, f::fax::number, m.GetId());
    SetText(&r, f::fax::name, m.GetName());
    SetText(&r, f::fax::fax, m.m_strFaxNumber);
    return true;
}

bool FromRecord(const CAbifFaxData& r, CAdrMemberKvoFax& m) {
    if (!SetIdOf(m, GetField(&r, f::fax::number)))
        return false;
    m.SetName(GetField(&r, f::fax::name));
    m.m_strFaxNumber = GetField(&r, f::fax::fax);
    return true;
}

bool ToRecord(const CAdrGroupKvoFax& g, CAbifFaxGroupData& r) {
    Zero(r);
    if (!InRange(g))
        return false;
    SetField(&r, f::fax_group::number, g.GetId());
    SetText(&r, f::fax_group::name, g.GetName());
    SetMembersOf(&r, f::fax_group::members, g);
    return true;
}

// The group receives ids, not entries, so it keeps its meaning only if the fax members keep their
// numbers as well.
bool FromRecord(const CAbifFaxGroupData& r, CAdrGroupKvoFax& g) {
    if (!SetIdOf(g, GetField(&r, f::fax_group::number)))
        return false;
    g.SetName(GetField(&r, f::fax_group::name));
    AddMembersOf(&r, f::fax_group::members, g);
    return true;
}

bool ToRecord(const CAdrMemberKvoEmail& m, CAbifEMailData& r) {
    Zero(r);
    if (!InRange(m))
        return false;
    SetField(&r, f::email::number, m.GetId());
    SetText(&r, f::email::name, m.GetName());
    SetText(&r, f::email::address, m.m_strMailAddress);
    return true;
}

// False here means a number outside the e-mail range; the address text itself is not examined.
bool FromRecord(const CAbifEMailData& r, CAdrMemberKvoEmail& m) {
    if (!SetIdOf(m, GetField(&r, f::email::number)))
        return false;
    m.SetName(GetField(&r, f::email::name));
    m.m_strMailAddress = GetField(&r, f::email::address);
    return true;
}

// Long names are cut and the conversion still succeeds; only the id can make it fail.
bool ToRecord(const CAdrGroupKvoEmail& g, CAbifEMailGroupData& r) {
    Zero(r);
    if (!InRange(g))
        return false;
    SetField(&r, f::email_group::number, g.GetId());
    SetText(&r, f::email_group::name, g.GetName());
    SetMembersOf(&r, f::email_group::members, g);
    return true;
}

bool FromRecord(const CAbifEMailGroupData& r, CAdrGroupKvoEmail& g) {
    if (!SetIdOf(g, GetField(&r, f::email_group::number)))
        return false;
    g.SetName(GetField(&r, f::email_group::name));
    AddMembersOf(&r, f::email_group::members, g);
    return true;
}

bool ToRecord(const CAdrMemberKvoServer& m, CAbifServerAddressData& r) {
    Zero(r);
    if (!InRange(m))
        return false;
    // The number is the entry's id in the book and comes back through SetIdOf, so a server keeps
    // its id on the way out and in.
    SetField(&r, f::server::number, m.GetId());
    SetField(&r, f::server::type, uint8_t(m.m_nServerType));
    SetText(&r, f::server::name, m.GetName());
    SetText(&r, f::server::server, m.m_strServerName);
    SetField(&r, f::server::port, m.m_nPort);
    SetText(&r, f::server::login, m.m_strLoginName);
    SetText(&r, f::server::password, m.m_strPassword);
    SetText(&r, f::server::path, m.m_strPath);
    SetText(&r, f::server::share, m.m_strShareName);
    return true;
}

bool FromRecord(const CAbifServerAddressData& r, CAdrMemberKvoServer& m) {
    // The type is checked before anything is set, so a record of an unknown type leaves m
    // untouched.
    const uint8_t type = GetField(&r, f::server::type);
    if (type != CAdrMemberKvoServer::kTypeFtp && type != CAdrMemberKvoServer::kTypeSmb)
        return false;
    if (!SetIdOf(m, GetField(&r, f::server::number)))
        return false;
    m.m_nServerType = type;
    m.SetName(GetField(&r, f::server::name));
    m.m_strServerName = GetField(&r, f::server::server);
    m.m_nPort = GetField(&r, f::server::port);
    m.m_strLoginName = GetField(&r, f::server::login);
    m.m_strPassword = GetField(&r, f::server::password);
    m.m_strPath = GetField(&r, f::server::path);
    m.m_strShareName = GetField(&r, f::server::share);
    return true;
}

// There is no id to check, so this pair cannot refuse and returns nothing. Empty texts still give
// two valid records.
void ToRecords(const CAdrSubComm& s, CAbifEMailSubjectData& subject, CAbifEMailBodyData& body) {
    Zero(subject);
    Zero(body);
    SetText(&subject, f::email_subject::text, s.m_strSubject);
    SetText(&body, f::email_body::text, s.m_strBody);
}

// Both texts are replaced together, which is why the caller needs both records first.
void FromRecords(const CAbifEMailSubjectData& subject, const CAbifEMailBodyData& body,
                 CAdrSubComm& s) {
    s.m_strSubject = GetField(&subject, f::email_subject::text);
    s.m_strBody = GetField(&body, f::email_body::text);
}

} // namespace adr_convert
