// Address entries: fax speed-dial, e-mail and server entries of the printer
// book and entries of the PC-fax book. A book owns one heap copy per entry;
// everything else works on copies and hands them back.
//
// A bad argument (a null source, an id outside the kind's range, an invalid
// server type) throws the integer 2; the object keeps what was set before.
#pragma once

#include <cstdint>
#include <string>

class CAdrMember {
public:
    virtual ~CAdrMember() = default;

    // Throws 2 and keeps the id when id lies outside the kind's range.
    void SetId(uint16_t id);
    void SetName(const std::u16string& name) { m_strName = name; }
    uint16_t GetId() const { return m_nId; }
    std::u16string GetIdText() const; // "%03d"
    std::u16string GetName() const { return m_strName; }

    // 1 when the record is new or changed against the book it was last
    // compared with. Copied with the record, never compared.
    int32_t m_nChangeMark = 0;

protected:
    explicit CAdrMember(uint16_t max_id) : max_id_(max_id) {}
    CAdrMember(const CAdrMember&) = default;
    CAdrMember(CAdrMember&&) noexcept = default;
    CAdrMember& operator=(const CAdrMember&) = default;
    CAdrMember& operator=(CAdrMember&&) noexcept = default;

    // Id and name of src, in that order, the id first so that a bad id
    // copies nothing.
    void CopyIdAndName(const CAdrMember& src);
    bool SameIdAndName(const CAdrMember& other) const {
        return m_nId == other.m_nId && m_strName == other.m_strName;
    }

private:
    uint16_t max_id_;
    uint16_t m_nId = 0;
    std::u16string m_strName;
};

class CAdrMemberKvoFax : public CAdrMember {
public:
    CAdrMemberKvoFax();
    // An empty entry filled by Copy(src); a failed copy leaves what it set.
    explicit CAdrMemberKvoFax(const CAdrMemberKvoFax* src);
    void Copy(const CAdrMemberKvoFax* src);
    bool IsEqual(const CAdrMemberKvoFax* other) const;
    std::u16string GetFaxNumber() const { return m_strFaxNumber; }

    std::u16string m_strFaxNumber;
};

class CAdrMemberKvoEmail : public CAdrMember {
public:
    CAdrMemberKvoEmail();
    explicit CAdrMemberKvoEmail(const CAdrMemberKvoEmail* src);
    void Copy(const CAdrMemberKvoEmail* src);
    bool IsEqual(const CAdrMemberKvoEmail* other) const;
    std::u16string GetMailAddress() const { return m_strMailAddress; }

    std::u16string m_strMailAddress;
};

class CAdrMemberKvoServer : public CAdrMember {
public:
    static constexpr uint16_t kTypeFtp = 0;
    static constexpr uint16_t kTypeSmb = 1;

    CAdrMemberKvoServer();
    explicit CAdrMemberKvoServer(const CAdrMemberKvoServer* src);
    // A source whose type is neither 0 nor 1 copies id and name, then throws 2.
    void Copy(const CAdrMemberKvoServer* src);
    bool IsEqual(const CAdrMemberKvoServer* other) const;

    std::u16string GetServerName() const { return m_strServerName; }
    std::u16string GetLoginName() const { return m_strLoginName; }
    std::u16string GetPassword() const { return m_strPassword; }
    std::u16string GetPath() const { return m_strPath; }
    std::u16string GetShareName() const { return m_strShareName; }
    std::u16string GetServerTypeText() const; // string 61265 for SMB, 61266 otherwise
    std::u16string GetPortText() const;

    uint16_t m_nServerType = kTypeSmb;
    std::u16string m_strServerName;
    std::u16string m_strLoginName;
    std::u16string m_strPassword;
    std::u16string m_strPath;
    std::u16string m_strShareName;
    uint16_t m_nPort = 0;
};

class CAdrMemberPcFax : public CAdrMember {
public:
    CAdrMemberPcFax();
    explicit CAdrMemberPcFax(const CAdrMemberPcFax* src);
    void Copy(const CAdrMemberPcFax* src);
    // The update time is not compared.
    bool IsEqual(const CAdrMemberPcFax* other) const;

    std::u16string GetPhoneNumber() const { return m_strPhoneNumber; }
    std::u16string GetCompany() const { return m_strCompany; }
    std::u16string GetNote() const { return m_strNote; }
    // Local "<date> <time>" of the update time; empty for 0.
    std::u16string GetUpdatedOnText() const;

    std::u16string m_strPhoneNumber;
    std::u16string m_strCompany;
    std::u16string m_strNote;
    // Carried from the PC-fax book file; compared, not interpreted.
    uint16_t m_nCommMode = 0;
    // Seconds since 1970-01-01 00:00 UTC; 0 = none.
    int64_t m_tUpdated = 0;
};

// "%03d" of an id.
std::u16string AdrIdText(uint16_t id);
