/*
 * Copies and compares share records, tests whether a record belongs to a server entry, and does
 * the copying and comparing for the mail subject and body. The two classes treat null differently:
 * the share record's Copy ignores it and IsEqual answers false, while both CAdrSubComm methods
 * throw adr::kBadArgument.
 */
#include "AddressBook/model/adr_share_data.h"

#include "AddressBook/model/adr_kind.h"
#include "AddressBook/model/adr_member.h"

CAdrShareData::CAdrShareData(const CAdrShareData* src) {
    // The members already hold their defaults here, so a null src leaves a valid empty record.
    Copy(src);
}

void CAdrShareData::Copy(const CAdrShareData* src) {
    if (src && src != this)
        *this = *src;
}

bool CAdrShareData::IsEqual(const CAdrShareData* other, int mode) const {
    if (!other)
        return false;
    if (m_bAutoShare != other->m_bAutoShare || m_bShared != other->m_bShared ||
        m_bCreateUser != other->m_bCreateUser || m_strComputerName != other->m_strComputerName ||
        m_strShareName != other->m_strShareName || m_strLocalFolder != other->m_strLocalFolder ||
        m_strPath != other->m_strPath || m_strUserName != other->m_strUserName ||
        m_strPassword != other->m_strPassword)
        return false;
    // Two records alike except for share numbers 3 and 5 are equal in mode 2 and unequal in mode
    // 0.
    return mode == 2 ||
           (m_nShareNumber == other->m_nShareNumber && m_nServerId == other->m_nServerId);
}

bool CAdrShareData::MatchesServer(const CAdrMemberKvoServer& entry) const {
    // Id 0 means no entry; without this test an unassigned share could match an entry whose own id
    // is still 0.
    return m_nServerId != 0 && m_nServerId == entry.GetId() &&
           m_strShareName == entry.m_strShareName && m_strPath == entry.m_strPath &&
           m_strUserName == entry.m_strLoginName && m_strPassword == entry.m_strPassword;
}

void CAdrSubComm::Copy(const CAdrSubComm* src) {
    if (!src)
        throw int(adr::kBadArgument);
    m_strSubject = src->m_strSubject;
    m_strBody = src->m_strBody;
}

bool CAdrSubComm::IsEqual(const CAdrSubComm* other) const {
    if (!other)
        throw int(adr::kBadArgument);
    return m_strSubject == other->m_strSubject && m_strBody == other->m_strBody;
}
