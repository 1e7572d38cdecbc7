// How a folder on this computer is shared for one server entry, so that the
// device can scan into it.
#pragma once

#include <cstdint>
#include <string>

class CAdrMemberKvoServer;

class CAdrShareData {
public:
    CAdrShareData() = default;
    // A copy of every field; null gives the empty object.
    explicit CAdrShareData(const CAdrShareData* src);
    virtual ~CAdrShareData() = default;
    CAdrShareData(const CAdrShareData&) = default;
    CAdrShareData(CAdrShareData&&) noexcept = default;
    CAdrShareData& operator=(const CAdrShareData&) = default;
    CAdrShareData& operator=(CAdrShareData&&) noexcept = default;

    // Every field, both numbers included; a null source changes nothing.
    void Copy(const CAdrShareData* src);
    // Flags and texts; unless mode is 2 also the share number and server id.
    // False for a null other.
    bool IsEqual(const CAdrShareData* other, int mode) const;
    // Whether this share belongs to the entry: same server id, share name,
    // path, login name and password (exact). Computer and folder are not
    // compared.
    bool MatchesServer(const CAdrMemberKvoServer& entry) const;

    std::u16string GetComputerName() const { return m_strComputerName; }
    std::u16string GetShareName() const { return m_strShareName; }
    std::u16string GetLocalFolder() const { return m_strLocalFolder; }
    std::u16string GetPath() const { return m_strPath; }
    std::u16string GetUserName() const { return m_strUserName; }
    std::u16string GetPassword() const { return m_strPassword; }

    uint8_t m_bShared = 0;     // 1 while the editor has the folder shared
    uint8_t m_bAutoShare = 0;  // 1 when the editor shares and unshares it itself
    int32_t m_bCreateUser = 0; // 1 when the share is for the scan service user
    std::u16string m_strComputerName;
    std::u16string m_strShareName;
    std::u16string m_strLocalFolder;
    std::u16string m_strPath;
    std::u16string m_strUserName;
    std::u16string m_strPassword;
    uint16_t m_nShareNumber = 0; // 1-based place in the history's share list
    uint16_t m_nServerId = 0;    // the server entry it belongs to; 0 none
};

// The printer book's e-mail subject line and message body.
class CAdrSubComm {
public:
    CAdrSubComm() = default;
    virtual ~CAdrSubComm() = default;
    CAdrSubComm(const CAdrSubComm&) = default;
    CAdrSubComm& operator=(const CAdrSubComm&) = default;

    std::u16string GetSubject() const { return m_strSubject; }
    std::u16string GetBody() const { return m_strBody; }
    // The two texts, not the change mark; throws 2 for null.
    void Copy(const CAdrSubComm* src);
    // Throws 2 for null.
    bool IsEqual(const CAdrSubComm* other) const;

    std::u16string m_strSubject;
    std::u16string m_strBody;
    int32_t m_nChangeMark = 0;
};
