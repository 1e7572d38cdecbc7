/*
 * Serves an address book from a vector of items, in the order they were added. The PR_ENTRYID in a
 * row from Contents is what OpenEntry takes. An opened entry copies nothing: it refers to the book
 * and to one element of the vector, so the book must outlive it and no item may be added while it
 * is open.
 */
#include "platform/addrbook/memory_addrbook.h"

namespace kv::addrbook {

namespace {

Row FullProps(const MemoryAddrBook::Item& item) {
    Row all = item.props;
    all.push_back(Prop::Text(PR_ENTRYID, item.id));
    all.push_back(Prop::Long(PR_OBJECT_TYPE, item.type));
    return all;
}

class MemoryEntry : public Entry {
public:
    MemoryEntry(const MemoryAddrBook& book, const MemoryAddrBook::Item& item)
        : book_(book), item_(item) {}
    int32_t ObjectType() const override { return item_.type; }
    int32_t GetProps(const std::vector<uint32_t>& tags, Row& out) override {
        out.clear();
        const Row all = FullProps(item_);
        // One value per asked tag, in the order asked, so callers may index the result by
        // position.
        for (uint32_t tag : tags) {
            const Prop* p = FindProp(all, tag);
            out.push_back(p ? *p : Prop::Error(tag));
        }
        return S_OK;
    }
    int32_t GetAllProps(Row& out) override {
        out = FullProps(item_);
        return S_OK;
    }
    int32_t GetContents(std::vector<Row>& rows) override {
        rows.clear();
        if (item_.type != MAPI_DISTLIST)
            return MAPI_E_NO_SUPPORT;
        // Ids are resolved at each call, one level deep: a list inside the list comes back as a
        // row of its own, not opened up.
        for (const std::string& id : item_.members)
            if (const MemoryAddrBook::Item* m = book_.Find(id))
                rows.push_back(book_.Columns(*m));
        return S_OK;
    }

private:
    const MemoryAddrBook& book_;
    const MemoryAddrBook::Item& item_;
};

} // namespace

const std::string& MemoryAddrBook::AddPerson(std::string id, Row props) {
    items_.push_back(Item{std::move(id), MAPI_MAILUSER, std::move(props), {}});
    // The reference points into the vector, so it holds only until a later add makes the vector
    // grow.
    return items_.back().id;
}

const std::string& MemoryAddrBook::AddList(std::string id, std::string name,
                                           std::vector<std::string> members) {
    items_.push_back(Item{std::move(id),
                          MAPI_DISTLIST,
                          {Prop::Text(PR_DISPLAY_NAME, std::move(name))},
                          std::move(members)});
    return items_.back().id;
}

const MemoryAddrBook::Item* MemoryAddrBook::Find(const std::string& id) const {
    // With duplicate ids the item added first is found.
    for (const Item& i : items_)
        if (i.id == id)
            return &i;
    return nullptr;
}

Row MemoryAddrBook::Columns(const Item& item) const {
    Row row;
    if (const Prop* name = FindProp(item.props, PR_DISPLAY_NAME))
        row.push_back(*name);
    else
        row.push_back(Prop::Error(PR_DISPLAY_NAME));
    // The columns keep fixed places: without a name, an error-typed value fills the first.
    row.push_back(Prop::Text(PR_ENTRYID, item.id));
    row.push_back(Prop::Long(PR_OBJECT_TYPE, item.type));
    return row;
}

int32_t MemoryAddrBook::OpenEntry(const std::string& entry_id, std::unique_ptr<Entry>& out) {
    const Item* item = Find(entry_id);
    if (item == nullptr)
        return MAPI_E_NOT_FOUND;
    out = std::make_unique<MemoryEntry>(*this, *item);
    return S_OK;
}

int32_t MemoryAddrBook::Contents(std::vector<Row>& rows) {
    rows.clear();
    for (const Item& i : items_)
        rows.push_back(Columns(i));
    return S_OK;
}

} // namespace kv::addrbook
