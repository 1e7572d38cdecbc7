// MemoryAddrBook: an address book held in memory, with raw properties:
// the vCard back end fills one, and tests build one entry by entry.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/addrbook/addrbook.h"

namespace kv::addrbook {

class MemoryAddrBook : public AddrBook {
public:
    struct Item {
        std::string id;
        int32_t type = MAPI_MAILUSER;
        Row props;                        // PR_ENTRYID and PR_OBJECT_TYPE are added on the way out
        std::vector<std::string> members; // distribution lists: entry ids
    };

    // A person with these properties; returns its entry id.
    const std::string& AddPerson(std::string id, Row props);
    // A distribution list of the given members (entry ids, which need not
    // exist yet).
    const std::string& AddList(std::string id, std::string name, std::vector<std::string> members);
    const std::vector<Item>& items() const { return items_; }

    int32_t OpenEntry(const std::string& entry_id, std::unique_ptr<Entry>& out) override;
    int32_t Contents(std::vector<Row>& rows) override;

    // The three columns of an item (name, id, type).
    Row Columns(const Item& item) const;
    const Item* Find(const std::string& id) const;

private:
    std::vector<Item> items_;
};

} // namespace kv::addrbook
