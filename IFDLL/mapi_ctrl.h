// CMapiCtrl: the address-book reader behind WAB and MAPI import. It opens a
// source (the derived classes), lets the user pick entries in the source's
// pick dialog, walks them (distribution lists expanded, each list once per
// run) and turns each person into PC-fax, fax or e-mail records.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "platform/addrbook/addrbook.h"

namespace yarnstok {

using kv::addrbook::Row;

class CMapiCtrl {
public:
    CMapiCtrl() = default;
    virtual ~CMapiCtrl() = default; // slot 0
    CMapiCtrl(const CMapiCtrl&) = delete;
    CMapiCtrl& operator=(const CMapiCtrl&) = delete;

    // Slot 1: the whole run (Open, SelectEntries, ReadEntries,
    // FreeAddressList, Close) and the three counters.
    virtual uint32_t Read(void* owner, const std::u16string& path, int32_t kind,
                          CAbifData& container, int32_t* examined, int32_t* skipped,
                          int32_t* added);
    virtual void FreeBuffer(std::vector<Row>& rows) = 0;    // slot 2
    virtual uint32_t Open(const std::u16string& path) = 0;  // slot 3
    virtual uint32_t Close() = 0;                           // slot 4
    virtual uint32_t SelectEntries(std::vector<Row>& list); // slot 5
    virtual uint32_t ReadEntries(const std::vector<Row>& list, int32_t kind,
                                 CAbifData& container); // slot 6
    virtual uint32_t GetIndividualData(const std::string& entry_id, int32_t kind,
                                       CAbifData& container); // slot 7
    virtual uint32_t GetGroupData(const std::string& entry_id, int32_t kind,
                                  CAbifData& container);    // slot 8
    virtual void FreeAddressList(std::vector<Row>& list);   // slot 9
    virtual void DumpProps(kv::addrbook::Entry& mail_user); // slot 10
    struct NameProps {
        std::u16string name, company, comment;
        bool has_name = false;
    };
    virtual NameProps GetNameProps(const Row& props); // slot 11
    virtual uint32_t AddFaxNumbers(const Row& props, int32_t kind, CAbifData& container,
                                   const std::u16string& name, const std::u16string& company,
                                   const std::u16string& comment); // slot 12
    virtual uint32_t AddMailAddresses(const Row& props, CAbifData& container,
                                      const std::u16string& name); // slot 13
    virtual uint32_t AddMyFax(CAbifData& container, const std::u16string& name,
                              const std::u16string& phone, const std::u16string& company,
                              const std::u16string& comment); // slot 14
    virtual uint32_t AddFax(CAbifData& container, const std::u16string& name,
                            const std::u16string& number); // slot 15
    virtual uint32_t AddEMail(CAbifData& container, const std::u16string& name,
                              const std::u16string& address); // slot 16

    // The run the wizard makes, as Read without the counters.
    uint32_t Run(void* owner, const std::u16string& path, int32_t kind, CAbifData& container);

    int32_t m_nExamined = 0;
    int32_t m_nSkipped = 0;
    int32_t m_nAdded = 0;

protected:
    void* owner_ = nullptr;
    std::unique_ptr<kv::addrbook::AddrBook> book_;
    bool unicode_ = false; // off in every use, as the callers have it

private:
    uint32_t WalkRows(const std::vector<Row>& rows, int32_t kind, CAbifData& container);
    std::set<std::string> lists_seen_;
};

// The key store's setting of where MAPI's provider is, and the profile file
// that holds "MAPIX" ([Mail] of win.ini beside the machine hive).
std::string MapiProfilePath();

} // namespace yarnstok
