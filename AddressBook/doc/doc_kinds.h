// The three kinds of entries that have groups (fax, e-mail and PC-fax), as
// the document's edit, paste and group commands handle them alike: their
// records, limits, dialogs, history operations and list rows.
#pragma once

#include <cstdint>
#include <vector>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/model/adr_history.h"

namespace doc_kinds {

// Maps one set of static names onto the separate record types, dialogs and history calls of each
// kind, so that code templated on a kind can be written once. A command can take a copy of a
// record through RunEntry or RunGroup, give it an id with AssignId, record it with Store and show
// it with ShowRow. The structs hold no state: the book, history, dialogs and list are passed in. A
// name added to one struct is needed in the others as soon as shared code uses it.
struct Fax {
    using Entry = CAdrMemberKvoFax;
    using Group = CAdrGroupKvoFax;
    // Entries and groups are separate record kinds, so a call that works by kind, such as
    // ClearKind, has to be made once for each tag.
    static constexpr AdrKind kEntry = adr::kFax;
    static constexpr AdrKind kGroup = adr::kFaxGroup;
    static constexpr uint16_t kMaxGroupId = adr::kMaxFaxGroupId;
    static constexpr uint16_t kMaxEntryId = adr::kMaxFaxId;
    static constexpr uint16_t kGroupLimit = adr::kFaxGroupLimit;
    // True for the kinds whose tree category lies under Printer Address Book; the commands that
    // create them are enabled only while the printer is online.
    static constexpr bool kPrinter = true;
    // PC-fax records carry the time they were last changed.
    static constexpr bool kStamped = false;
    static constexpr int kCategory = doc_category::kFax;

    // The reference points into b, so it must not outlive that book.
    static const auto& Entries(const CAdrData& b) { return b.m_FaxMembers; }
    static const auto& Groups(const CAdrData& b) { return b.m_FaxGroups; }
    // The book is const, so the groups chosen come back in g and the caller has to put the entry
    // into them.
    static int RunEntry(CDocDialogs& d, const CAdrData& b, Entry& e, std::vector<uint16_t>& g) {
        return d.KvoFaxMember(b, e, g);
    }
    // A group carries its own members, so no second list comes back here.
    static int RunGroup(CDocDialogs& d, const CAdrData& b, Group& g) {
        return d.KvoFaxEditGroup(b, g);
    }
    // The pointer's type picks the overload, so a bare nullptr is ambiguous and does not compile.
    static int32_t Store(CAdrHistory& h, const Entry* e) { return h.SetFaxMember(e); }
    static int32_t Store(CAdrHistory& h, const Group* g) { return h.SetFaxGroup(g); }
    // Takes a non-const pointer, unlike Store, so that the history can write to the record.
    static int32_t AssignId(CAdrHistory& h, Entry* e, bool after) {
        return h.AssignFaxId(e, after);
    }
    static int32_t AssignId(CAdrHistory& h, Group* g, bool after) {
        return h.AssignFaxGroupId(g, after);
    }
    // The list comes by reference, but a frame may have no list view, so callers check for null
    // first.
    static void ShowRow(CDocListView& l, const Entry& e) { l.SetFaxMemberItem(e); }
    static void ShowRow(CDocListView& l, const Group& g) { l.SetFaxGroupItem(g); }
};

// Has the same flags as Fax; only the types, limits, category and the calls behind each name
// differ.
struct Email {
    using Entry = CAdrMemberKvoEmail;
    using Group = CAdrGroupKvoEmail;
    static constexpr AdrKind kEntry = adr::kEmail;
    static constexpr AdrKind kGroup = adr::kEmailGroup;
    static constexpr uint16_t kMaxGroupId = adr::kMaxEmailGroupId;
    static constexpr uint16_t kMaxEntryId = adr::kMaxEmailId;
    static constexpr uint16_t kGroupLimit = adr::kEmailGroupLimit;
    static constexpr bool kPrinter = true;
    static constexpr bool kStamped = false;
    static constexpr int kCategory = doc_category::kEmail;

    static const auto& Entries(const CAdrData& b) { return b.m_EmailMembers; }
    static const auto& Groups(const CAdrData& b) { return b.m_EmailGroups; }
    static int RunEntry(CDocDialogs& d, const CAdrData& b, Entry& e, std::vector<uint16_t>& g) {
        return d.KvoEmailMember(b, e, g);
    }
    static int RunGroup(CDocDialogs& d, const CAdrData& b, Group& g) {
        return d.KvoEmailEditGroup(b, g);
    }
    static int32_t Store(CAdrHistory& h, const Entry* e) { return h.SetEmailMember(e); }
    static int32_t Store(CAdrHistory& h, const Group* g) { return h.SetEmailGroup(g); }
    static int32_t AssignId(CAdrHistory& h, Entry* e, bool after) {
        return h.AssignEmailId(e, after);
    }
    static int32_t AssignId(CAdrHistory& h, Group* g, bool after) {
        return h.AssignEmailGroupId(g, after);
    }
    static void ShowRow(CDocListView& l, const Entry& e) { l.SetEmailMemberItem(e); }
    static void ShowRow(CDocListView& l, const Group& g) { l.SetEmailGroupItem(g); }
};

// The kind that departs from the other two: it does not belong to the printer, its records are
// stamped, AssignId ignores its flag and a group's ShowRow does nothing.
struct PcFax {
    using Entry = CAdrMemberPcFax;
    using Group = CAdrGroupPcFax;
    static constexpr AdrKind kEntry = adr::kPcFax;
    static constexpr AdrKind kGroup = adr::kPcFaxGroup;
    static constexpr uint16_t kMaxGroupId = adr::kMaxPcFaxGroupId;
    static constexpr uint16_t kMaxEntryId = adr::kMaxPcFaxId;
    static constexpr uint16_t kGroupLimit = adr::kPcFaxGroupLimit;
    static constexpr bool kPrinter = false;
    // Store below passes the record on as it is and does not set the time itself.
    static constexpr bool kStamped = true;
    static constexpr int kCategory = doc_category::kPcFax;

    static const auto& Entries(const CAdrData& b) { return b.m_PcFaxMembers; }
    static const auto& Groups(const CAdrData& b) { return b.m_PcFaxGroups; }
    static int RunEntry(CDocDialogs& d, const CAdrData& b, Entry& e, std::vector<uint16_t>& g) {
        return d.PcFaxMember(b, e, g);
    }
    static int RunGroup(CDocDialogs& d, const CAdrData& b, Group& g) { return d.PcFaxGroup(b, g); }
    static int32_t Store(CAdrHistory& h, const Entry* e) { return h.SetPcFaxMember(e); }
    static int32_t Store(CAdrHistory& h, const Group* g) { return h.SetPcFaxGroup(g); }
    // PC-fax records always take the smallest free id.
    static int32_t AssignId(CAdrHistory& h, Entry* e, bool) { return h.AssignPcFaxId(e); }
    // The unnamed bool keeps the signature equal to the other kinds', so shared code can pass its
    // flag without asking which kind it has.
    static int32_t AssignId(CAdrHistory& h, Group* g, bool) { return h.AssignPcFaxGroupId(g); }
    static void ShowRow(CDocListView& l, const Entry& e) { l.SetPcFaxMemberItem(e); }
    // The list updates no PC-fax group row by itself: the step re-fills it.
    static void ShowRow(CDocListView&, const Group&) {}
};

} // namespace doc_kinds
