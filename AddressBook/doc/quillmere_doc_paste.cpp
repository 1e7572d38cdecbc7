// Copy, paste and the drops of the list: every paste one step, with new
// ids, fax entries and PC-fax entries turned into each other where the
// target asks for it, pasted PC-fax records named as copies, and group
// members kept only where they still name the same entries.
#include "AddressBook/doc/copy_namer.h"
#include "AddressBook/doc/doc_kinds.h"
#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_time.h"
#include "platform/ui/prompt.h"

namespace {

// The ids a map holds, ascending.
template <class Map> std::vector<uint16_t> IdsOf(const Map& map) {
    std::vector<uint16_t> ids;
    // Ids run from 1 to kMaxKey inclusive; 0 is never looked up. The counter is a uint16_t, so
    // kMaxKey has to stay below 65535 or the loop would not end.
    for (uint16_t id = 1; id <= Map::kMaxKey; ++id)
        if (map.Lookup(id))
            ids.push_back(id);
    return ids;
}

// A pasted group keeps a member only where the book before the paste and
// the book the buffer was copied from hold the same entry under its id:
// the members go on naming the entries they named, never the copies.
template <class Group, class EntryMap>
void KeepSameMembers(Group& group, const EntryMap& before, const EntryMap& source) {
    // Taken as a copy, because RemoveMember changes the group while the loop runs over the ids.
    const std::vector<uint16_t> members = group.GetMembers();
    for (uint16_t id : members) {
        const auto* here = before.Lookup(id);
        const auto* there = source.Lookup(id);
        // An id missing on either side is dropped like one whose entry differs. If a group with
        // members 1 and 7 was copied and only entry 7 has been deleted since, the pasted group
        // keeps 1.
        if (!here || !there || !here->IsEqual(there))
            group.RemoveMember(id);
    }
}

template <class Map> int32_t Count(const Map& map) {
    return int32_t(map.GetCount());
}

} // namespace

void CQuillmereDoc::OnCopy() {
    CopySelection(m_ClipData);
}

CCmdUiState CQuillmereDoc::OnUpdateCopy() {
    CDocFrame* frame = Frame();
    const bool active =
        frame && frame->GetListView() && frame->GetActiveView() == CDocFrame::View::kList;
    return {active && Dialogs().IsCopyEnabled(), false};
}

void CQuillmereDoc::OnPaste() {
    CDocTreeView* tree = Tree();
    Paste(nullptr, tree ? tree->GetSelectedCategory() : doc_category::kNone);
}

CCmdUiState CQuillmereDoc::OnUpdatePaste() {
    return {Frame() &&
                Dialogs().IsPasteEnabled(m_ClipData, m_bDeviceDataRead != 0, doc_category::kNone),
            false};
}

// Fills clip with two books: m_Data gets the selected records, m_Source the whole book they come
// from, which a paste needs to tell whether a group's member ids still mean the same entries.
// Returns 0 without a snapshot or a list, and the buffer is then left empty.
int CQuillmereDoc::CopySelection(_CLIPDATA& clip) {
    clip.Clear();
    CDocListView* list = List();
    if (!m_History.GetCurrentSnapshot() || !list)
        return 0;
    m_History.GetCurrentData(&clip.m_Source);
    list->CopySelectionTo(&clip.m_Source, &clip.m_Data);
    return 1;
}

// Runs one paste helper between BeginEdit and EndEdit; a null clip means the document's own
// buffer. The result is 0 only when there is no frame or the edit cannot begin, and 1 even when
// nothing fitted or suited the category.
int CQuillmereDoc::Paste(_CLIPDATA* clip, int category) {
    if (!Frame())
        return 0;
    const _CLIPDATA& buffer = clip ? *clip : m_ClipData;
    // Copied before the edit opens: the helpers count free ids and compare group members against
    // this book, which their own stores do not change.
    CAdrData before_paste;
    m_History.GetCurrentData(&before_paste);
    if (!m_History.BeginEdit())
        return 0;
    const CAdrData& d = buffer.m_Data;
    const bool fax = !d.m_FaxMembers.IsEmpty() || !d.m_FaxGroups.IsEmpty();
    const bool email = !d.m_EmailMembers.IsEmpty() || !d.m_EmailGroups.IsEmpty();
    const bool server = !d.m_ServerMembers.IsEmpty();
    const bool pc_fax = !d.m_PcFaxMembers.IsEmpty() || !d.m_PcFaxGroups.IsEmpty();
    bool printer_mark = false;
    bool pc_fax_mark = false;
    // Takes the first kind found, in the order fax, e-mail, server; further kinds in the same
    // buffer are not pasted.
    auto printer_side = [&] {
        if (fax)
            printer_mark = PasteFax(before_paste, buffer);
        else if (email)
            printer_mark = PasteEmail(before_paste, buffer);
        else if (server)
            printer_mark = PasteServer(before_paste, buffer);
    };
    // Fax and PC-fax accept each other's entries through a conversion, but only when the buffer
    // has no records of their own kind, and groups are not converted. A buffer that suits no case
    // pastes nothing.
    switch (category) {
    case doc_category::kAddressBooks:
        if (pc_fax)
            pc_fax_mark = PastePcFax(before_paste, buffer);
        else
            printer_side();
        break;
    case doc_category::kPrinter:
        printer_side();
        break;
    case doc_category::kFax:
        if (fax)
            printer_mark = PasteFax(before_paste, buffer);
        else if (!d.m_PcFaxMembers.IsEmpty())
            printer_mark = PastePcFaxAsFax(before_paste, buffer);
        break;
    case doc_category::kEmail:
        if (email)
            printer_mark = PasteEmail(before_paste, buffer);
        break;
    case doc_category::kServer:
        if (server)
            printer_mark = PasteServer(before_paste, buffer);
        break;
    case doc_category::kPcFax:
        if (pc_fax)
            pc_fax_mark = PastePcFax(before_paste, buffer);
        else if (!d.m_FaxMembers.IsEmpty())
            pc_fax_mark = PasteFaxAsPcFax(before_paste, buffer);
        break;
    default:
        break;
    }
    CAdrData before;
    // The modified marks are set only when EndEdit returns true and the helper stored a record;
    // the questions before closing or reloading a book depend on them.
    if (m_History.EndEdit(&before)) {
        ShowChanges(before);
        if (printer_mark)
            m_bPrinterModified = 1;
        if (pc_fax_mark)
            m_bPcFaxModified = 1;
    }
    return 1;
}

// Pastes the entries and groups of one printer kind, with Kind supplying the maps, the id
// assignment and the store calls. Room for all of them is checked first, so a paste that does not
// fit stores nothing. Returns 1 when at least one record was stored.
template <class Kind>
int CQuillmereDoc::PasteEntriesAndGroups(const CAdrData& before, const _CLIPDATA& clip) {
    const bool after = AfterHighest();
    const CAdrData& d = clip.m_Data;
    // With three copied entries and two free ids the message comes and none is pasted. The same
    // after flag goes to AssignId, so count and assignment follow one rule.
    if (before.GetFreeCount(Kind::kEntry, after) < Count(Kind::Entries(d)) ||
        before.GetFreeCount(Kind::kGroup, after) < Count(Kind::Groups(d))) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return 0;
    }
    int stored = 0;
    for (uint16_t id : IdsOf(Kind::Entries(d))) {
        // A local copy takes the new id, so the buffer stays as it was copied and can be pasted
        // again.
        typename Kind::Entry entry(Kind::Entries(d).Lookup(id));
        if (Kind::AssignId(m_History, &entry, after))
            stored += Kind::Store(m_History, &entry);
    }
    for (uint16_t id : IdsOf(Kind::Groups(d))) {
        typename Kind::Group group(Kind::Groups(d).Lookup(id));
        // Compared with before, not with the working book: an entry just pasted may have taken the
        // id of a deleted member and could pass for it.
        KeepSameMembers(group, Kind::Entries(before), Kind::Entries(clip.m_Source));
        if (Kind::AssignId(m_History, &group, after))
            stored += Kind::Store(m_History, &group);
    }
    return stored > 0;
}

int CQuillmereDoc::PasteFax(const CAdrData& before, const _CLIPDATA& clip) {
    return PasteEntriesAndGroups<doc_kinds::Fax>(before, clip);
}

int CQuillmereDoc::PasteEmail(const CAdrData& before, const _CLIPDATA& clip) {
    return PasteEntriesAndGroups<doc_kinds::Email>(before, clip);
}

int CQuillmereDoc::PasteServer(const CAdrData& before, const _CLIPDATA& clip) {
    const bool after = AfterHighest();
    const auto& servers = clip.m_Data.m_ServerMembers;
    if (before.GetFreeCount(adr::kServer, after) < Count(servers)) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return 0;
    }
    int stored = 0;
    for (uint16_t id : IdsOf(servers)) {
        CAdrMemberKvoServer entry(servers.Lookup(id));
        // A pasted server entry shares no folder: that stays with the original.
        if (m_History.AssignServerId(&entry, after))
            stored += m_History.SetServerMember(&entry, nullptr);
    }
    return stored > 0;
}

// PC-fax ids are counted and assigned without the AfterHighest choice the printer kinds use. Each
// record gets its new id, the time of the paste and a name from a namer before it is stored.
int CQuillmereDoc::PastePcFax(const CAdrData& before, const _CLIPDATA& clip) {
    const CAdrData& d = clip.m_Data;
    if (before.GetFreeCount(adr::kPcFax, false) < Count(d.m_PcFaxMembers) ||
        before.GetFreeCount(adr::kPcFaxGroup, false) < Count(d.m_PcFaxGroups)) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return 0;
    }
    const CAdrData& working = *m_History.GetWorkingData();
    // The namers learn the names in use before the first store. Entries and groups have one each,
    // so a group's name does not count as taken for an entry.
    CCopyNamer entry_names;
    for (uint16_t id : IdsOf(working.m_PcFaxMembers))
        entry_names.Use(working.m_PcFaxMembers.Lookup(id)->GetName());
    CCopyNamer group_names;
    for (uint16_t id : IdsOf(working.m_PcFaxGroups))
        group_names.Use(working.m_PcFaxGroups.Lookup(id)->GetName());
    const int64_t now = AdrTimeService().Now();
    int stored = 0;
    for (uint16_t id : IdsOf(d.m_PcFaxMembers)) {
        CAdrMemberPcFax entry(d.m_PcFaxMembers.Lookup(id));
        if (!m_History.AssignPcFaxId(&entry))
            continue;
        entry.m_tUpdated = now;
        MakeCopyName(entry, entry_names);
        stored += m_History.SetPcFaxMember(&entry);
    }
    for (uint16_t id : IdsOf(d.m_PcFaxGroups)) {
        CAdrGroupPcFax group(d.m_PcFaxGroups.Lookup(id));
        KeepSameMembers(group, before.m_PcFaxMembers, clip.m_Source.m_PcFaxMembers);
        if (!m_History.AssignPcFaxGroupId(&group))
            continue;
        group.m_tUpdated = now;
        MakeGroupCopyName(group, group_names);
        stored += m_History.SetPcFaxGroup(&group);
    }
    return stored > 0;
}

// Builds new fax entries from name and number alone; other fields keep what the constructor gives
// them. Ann with phone number 555-1 becomes fax entry Ann with fax number 555-1, without passing a
// copy namer.
int CQuillmereDoc::PastePcFaxAsFax(const CAdrData& before, const _CLIPDATA& clip) {
    const bool after = AfterHighest();
    const auto& pc_fax = clip.m_Data.m_PcFaxMembers;
    if (before.GetFreeCount(adr::kFax, after) < Count(pc_fax)) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return 0;
    }
    int stored = 0;
    for (uint16_t id : IdsOf(pc_fax)) {
        const CAdrMemberPcFax* source = pc_fax.Lookup(id);
        CAdrMemberKvoFax entry;
        if (!m_History.AssignFaxId(&entry, after))
            continue;
        entry.SetName(source->GetName());
        entry.m_strFaxNumber = source->m_strPhoneNumber;
        stored += m_History.SetFaxMember(&entry);
    }
    return stored > 0;
}

// The reverse conversion. Its result is a PC-fax record, so it also gets an update time and a name
// from the copy namer.
int CQuillmereDoc::PasteFaxAsPcFax(const CAdrData& before, const _CLIPDATA& clip) {
    const auto& fax = clip.m_Data.m_FaxMembers;
    if (before.GetFreeCount(adr::kPcFax, false) < Count(fax)) {
        Message(doc_string::kDataLimit, kv::ui::MB_OK);
        return 0;
    }
    const CAdrData& working = *m_History.GetWorkingData();
    CCopyNamer names;
    for (uint16_t id : IdsOf(working.m_PcFaxMembers))
        names.Use(working.m_PcFaxMembers.Lookup(id)->GetName());
    const int64_t now = AdrTimeService().Now();
    int stored = 0;
    for (uint16_t id : IdsOf(fax)) {
        const CAdrMemberKvoFax* source = fax.Lookup(id);
        CAdrMemberPcFax entry;
        if (!m_History.AssignPcFaxId(&entry))
            continue;
        entry.SetName(source->GetName());
        entry.m_strPhoneNumber = source->m_strFaxNumber;
        entry.m_tUpdated = now;
        MakeCopyName(entry, names);
        stored += m_History.SetPcFaxMember(&entry);
    }
    return stored > 0;
}

void CQuillmereDoc::MakeCopyName(CAdrMemberPcFax& entry, CCopyNamer& names) {
    entry.SetName(names.Take(entry.GetName()));
}

void CQuillmereDoc::MakeGroupCopyName(CAdrGroupPcFax& group, CCopyNamer& names) {
    group.SetName(names.Take(group.GetName()));
}

// Splits the row code into kind (upper 16 bits) and id (lower 16): 0x10007 gives kind 1 and id 7.
// The group's kind picks which entry ids are handed on; a code that names no group adds nothing
// and still returns 1.
int CQuillmereDoc::AddSelectionToGroup(_CLIPDATA* clip, uint32_t row_code) {
    const _CLIPDATA& buffer = clip ? *clip : m_ClipData;
    const AdrKind kind = AdrKind(row_code >> 16);
    const uint16_t group_id = uint16_t(row_code & 0xFFFF);
    if (kind & adr::kPcFaxGroup)
        AddToPcFaxGroup(IdsOf(buffer.m_Data.m_PcFaxMembers), group_id);
    else if (kind & adr::kFaxGroup)
        AddToFaxGroup(IdsOf(buffer.m_Data.m_FaxMembers), group_id);
    else if (kind & adr::kEmailGroup)
        AddToEmailGroup(IdsOf(buffer.m_Data.m_EmailMembers), group_id);
    return 1;
}
