#include "AddressBook/doc/row_code.h"

namespace row_code {

namespace {

template <class Map, class StoreFn> bool CopyFrom(const Map& map, uint16_t id, StoreFn store) {
    const auto* rec = map.Lookup(id);
    if (!rec)
        return false;
    store(rec);
    return true;
}

} // namespace

bool Exists(const CAdrData& book, uint32_t code) {
    const uint16_t id = IdOf(code);
    switch (KindOf(code)) {
    case adr::kFax:
        return book.m_FaxMembers.Lookup(id);
    case adr::kEmail:
        return book.m_EmailMembers.Lookup(id);
    case adr::kServer:
        return book.m_ServerMembers.Lookup(id);
    case adr::kPcFax:
        return book.m_PcFaxMembers.Lookup(id);
    case adr::kFaxGroup:
        return book.m_FaxGroups.Lookup(id);
    case adr::kEmailGroup:
        return book.m_EmailGroups.Lookup(id);
    case adr::kPcFaxGroup:
        return book.m_PcFaxGroups.Lookup(id);
    default:
        return false;
    }
}

bool CopyRecord(const CAdrData& source, CAdrData& target, uint32_t code) {
    const uint16_t id = IdOf(code);
    switch (KindOf(code)) {
    case adr::kFax:
        return CopyFrom(source.m_FaxMembers, id, [&](auto* r) { target.SetFaxMember(r); });
    case adr::kEmail:
        return CopyFrom(source.m_EmailMembers, id, [&](auto* r) { target.SetEmailMember(r); });
    case adr::kServer:
        return CopyFrom(source.m_ServerMembers, id,
                        [&](auto* r) { target.SetServerMember(r, nullptr); });
    case adr::kPcFax:
        return CopyFrom(source.m_PcFaxMembers, id, [&](auto* r) { target.SetPcFaxMember(r); });
    case adr::kFaxGroup:
        return CopyFrom(source.m_FaxGroups, id, [&](auto* r) { target.SetFaxGroup(r); });
    case adr::kEmailGroup:
        return CopyFrom(source.m_EmailGroups, id, [&](auto* r) { target.SetEmailGroup(r); });
    case adr::kPcFaxGroup:
        return CopyFrom(source.m_PcFaxGroups, id, [&](auto* r) { target.SetPcFaxGroup(r); });
    default:
        return false;
    }
}

} // namespace row_code
