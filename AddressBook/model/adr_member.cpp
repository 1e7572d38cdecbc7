/*
 * Checks, copies and compares the four kinds of address records and turns some of their fields
 * into text. Each constructor hands the base class its kind's highest id, and Copy passes through
 * CopyIdAndName to SetId, so a copied id is checked against that limit. Bad arguments are thrown
 * as an integer, which reaches callers of Copy but is swallowed by the copying constructors. The
 * comparisons leave out the change mark, although Copy carries it over.
 */
#include "AddressBook/model/adr_member.h"

#include <cstdio>

#include "AddressBook/model/adr_kind.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/adr_time.h"

std::u16string AdrIdText(uint16_t id) {
    // Eight bytes are enough: a 16-bit id has at most five digits plus the terminator. Id 7
    // becomes 007, and 200 stays as it is.
    char buf[8];
    const int n = std::snprintf(buf, sizeof buf, "%03d", int(id));
    // Widening char by char is correct here because digits are plain ASCII.
    return std::u16string(buf, buf + n);
}

void CAdrMember::SetId(uint16_t id) {
    // Id 0 is refused too, and the old id stays when this throws.
    if (id < 1 || id > max_id_)
        throw int(adr::kBadArgument);
    m_nId = id;
}

std::u16string CAdrMember::GetIdText() const {
    return AdrIdText(GetId());
}

// The id goes first, so a source whose id is out of range throws before the name is touched. A
// record whose id is still 0 therefore cannot be copied.
void CAdrMember::CopyIdAndName(const CAdrMember& src) {
    SetId(src.m_nId);
    m_strName = src.m_strName;
}

// The four kinds share the copying constructor's rule: an integer thrown by
// Copy is swallowed and the new object keeps what Copy had set.
#define ADR_COPYING_CONSTRUCTOR(Class)                                                             \
    Class::Class(const Class* src) : Class() {                                                     \
        try {                                                                                      \
            Copy(src);                                                                             \
        } catch (int) {                                                                            \
        }                                                                                          \
    }

CAdrMemberKvoFax::CAdrMemberKvoFax() : CAdrMember(adr::kMaxFaxId) {}
// With a null source the result equals a default-constructed object. Code that has to notice a
// refused source must call Copy itself.
ADR_COPYING_CONSTRUCTOR(CAdrMemberKvoFax)

void CAdrMemberKvoFax::Copy(const CAdrMemberKvoFax* src) {
    if (!src)
        throw int(adr::kBadArgument);
    // Besides saving work, this lets a record with id 0 be copied onto itself without SetId
    // throwing.
    if (src == this)
        return;
    CopyIdAndName(*src);
    m_strFaxNumber = src->m_strFaxNumber;
    m_nChangeMark = src->m_nChangeMark;
}

// A record that differs only in its change mark counts as equal.
bool CAdrMemberKvoFax::IsEqual(const CAdrMemberKvoFax* other) const {
    if (!other)
        return false;
    return other == this || (SameIdAndName(*other) && m_strFaxNumber == other->m_strFaxNumber);
}

CAdrMemberKvoEmail::CAdrMemberKvoEmail() : CAdrMember(adr::kMaxEmailId) {}
ADR_COPYING_CONSTRUCTOR(CAdrMemberKvoEmail)

void CAdrMemberKvoEmail::Copy(const CAdrMemberKvoEmail* src) {
    if (!src)
        throw int(adr::kBadArgument);
    if (src == this)
        return;
    CopyIdAndName(*src);
    m_strMailAddress = src->m_strMailAddress;
    m_nChangeMark = src->m_nChangeMark;
}

bool CAdrMemberKvoEmail::IsEqual(const CAdrMemberKvoEmail* other) const {
    if (!other)
        return false;
    return other == this || (SameIdAndName(*other) && m_strMailAddress == other->m_strMailAddress);
}

CAdrMemberKvoServer::CAdrMemberKvoServer() : CAdrMember(adr::kMaxServerId) {}
ADR_COPYING_CONSTRUCTOR(CAdrMemberKvoServer)

void CAdrMemberKvoServer::Copy(const CAdrMemberKvoServer* src) {
    if (!src)
        throw int(adr::kBadArgument);
    if (src == this)
        return;
    CopyIdAndName(*src);
    // The type is checked after id and name were taken over. On a bad type the object keeps those
    // two from the source while its other fields stay as they were.
    if (src->m_nServerType != kTypeFtp && src->m_nServerType != kTypeSmb)
        throw int(adr::kBadArgument);
    m_nServerType = src->m_nServerType;
    m_strServerName = src->m_strServerName;
    m_strLoginName = src->m_strLoginName;
    m_strPassword = src->m_strPassword;
    m_strPath = src->m_strPath;
    m_strShareName = src->m_strShareName;
    m_nPort = src->m_nPort;
    m_nChangeMark = src->m_nChangeMark;
}

bool CAdrMemberKvoServer::IsEqual(const CAdrMemberKvoServer* other) const {
    if (!other)
        return false;
    if (other == this)
        return true;
    return SameIdAndName(*other) && m_nServerType == other->m_nServerType &&
           m_strServerName == other->m_strServerName && m_strLoginName == other->m_strLoginName &&
           m_strPassword == other->m_strPassword && m_strPath == other->m_strPath &&
           m_strShareName == other->m_strShareName && m_nPort == other->m_nPort;
}

// Any type other than SMB reads as FTP; Copy lets only these two through.
std::u16string CAdrMemberKvoServer::GetServerTypeText() const {
    return AdrLoadString(m_nServerType == kTypeSmb ? adr_string::kServerTypeSmb
                                                   : adr_string::kServerTypeFtp);
}

// Unlike ids, ports are not padded: 21 stays 21.
std::u16string CAdrMemberKvoServer::GetPortText() const {
    const std::string s = std::to_string(m_nPort);
    return std::u16string(s.begin(), s.end());
}

CAdrMemberPcFax::CAdrMemberPcFax() : CAdrMember(adr::kMaxPcFaxId) {}
ADR_COPYING_CONSTRUCTOR(CAdrMemberPcFax)

void CAdrMemberPcFax::Copy(const CAdrMemberPcFax* src) {
    if (!src)
        throw int(adr::kBadArgument);
    if (src == this)
        return;
    CopyIdAndName(*src);
    m_strPhoneNumber = src->m_strPhoneNumber;
    m_strCompany = src->m_strCompany;
    m_strNote = src->m_strNote;
    m_nCommMode = src->m_nCommMode;
    m_tUpdated = src->m_tUpdated;
    m_nChangeMark = src->m_nChangeMark;
}

// The time of the last update is left out along with the change mark, so entries that differ only
// in these are equal.
bool CAdrMemberPcFax::IsEqual(const CAdrMemberPcFax* other) const {
    if (!other)
        return false;
    if (other == this)
        return true;
    return SameIdAndName(*other) && m_strPhoneNumber == other->m_strPhoneNumber &&
           m_strCompany == other->m_strCompany && m_strNote == other->m_strNote &&
           m_nCommMode == other->m_nCommMode;
}

std::u16string CAdrMemberPcFax::GetUpdatedOnText() const {
    return AdrTimeService().FormatDateTime(m_tUpdated);
}
