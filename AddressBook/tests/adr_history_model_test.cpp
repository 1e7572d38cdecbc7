// Seeded random commands against a plain model of the undo history written
// from its rules: edits (some refused), deletes with their group and share
// work, moves of server entries, Undo, Redo, restores and imports that mark
// what changed, and saves and reads of each sync kind. After every command
// the history's snapshots (records, marks, share data), share tables,
// current index and Undo/Redo state must equal the model's.
//
// The model's fold empties the synchronised book of every older snapshot
// before copying the saved one in; a fold that only copies (so that Undo
// brings back records deleted before the save) fails this test within the
// first seeds.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

#include "AddressBook/model/adr_history.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/recording_prompt.h"

namespace {

// ---- The model -------------------------------------------------------------

struct MRec {
    std::string value; // the fields IsEqual compares, but not the members
    // 1 for a record marked as changed, 0 otherwise.
    int mark = 0;
    std::set<int> members;  // groups
    std::string share_name; // servers, for matching share records
    // Compares the mark as well, since the check after each command wants marks to agree too.
    bool operator==(const MRec&) const = default;
    // Equality of content only, as the fold and the marking need it: two records that differ just
    // in their mark are the same here.
    bool Same(const MRec& o) const { return value == o.value && members == o.members; }
};

struct MShare {
    std::string share_name;
    int shared = 0;
    int number = 0;
    // Id of the server entry the record belongs to. 0 means no share data: RecordServer then drops
    // the stored record instead of writing this one.
    int server = 0;
    bool operator==(const MShare&) const = default;
};

using MMap = std::map<int, MRec>;

struct MBook {
    MMap fax, server, pc, fgroup, pgroup;
    // Keyed by server id, like the server map; a server without share data has no entry.
    std::map<int, MShare> share;
    std::string subject;
    bool operator==(const MBook&) const = default;
};

struct MTable {
    std::map<int, int> links; // 1..32
    // Share numbers of deleted servers for which the prompt was answered with No, in the order of
    // the deletes.
    std::vector<int> keep;
    MTable() {
        // Each id has an entry from the start, 0 meaning no link. Equality with a real table
        // therefore also requires that the real one answers for ids 1 to 32.
        for (int id = 1; id <= 32; ++id)
            links[id] = 0;
    }
    bool operator==(const MTable&) const = default;
};

bool SameMap(const MMap& a, const MMap& b) {
    // With equal sizes, finding each record of a in b is enough; b cannot hold an extra one.
    if (a.size() != b.size())
        return false;
    for (const auto& [id, r] : a) {
        auto it = b.find(id);
        if (it == b.end() || !r.Same(it->second))
            return false;
    }
    return true;
}

// Sets marks but does not clear them. A record that exists only in the other map leaves no trace
// here, because there is nothing to mark.
void MarkAgainst(MMap& mine, const MMap& other) {
    for (auto& [id, r] : mine) {
        auto it = other.find(id);
        if (it == other.end() || !r.Same(it->second))
            r.mark = 1;
    }
}

void ClearMarksOf(MMap& m) {
    for (auto& [id, r] : m)
        r.mark = 0;
}

// An overlay: records of the target whose id the source lacks survive. Where the source must
// replace the target, ClearBook has to run first.
void CopyInto(MMap& to, const MMap& from) {
    for (const auto& [id, r] : from)
        to[id] = r;
}

// CAdrData::CopyKinds for the kinds the model keeps.
void CopyKinds(MBook& to, const MBook& from, bool printer, bool pc) {
    if (printer) {
        CopyInto(to.fax, from.fax);
        for (const auto& [id, r] : from.server) {
            to.server[id] = r;
            // The share record follows its server. If the source server has none, the one the
            // target held under that id goes away, so that no server ends up with another one's
            // share data.
            auto s = from.share.find(id);
            if (s != from.share.end()) {
                MShare copy = s->second;
                copy.server = id;
                to.share[id] = copy;
            } else {
                to.share.erase(id);
            }
        }
        CopyInto(to.fgroup, from.fgroup);
        to.subject = from.subject;
    }
    if (pc) {
        CopyInto(to.pc, from.pc);
        CopyInto(to.pgroup, from.pgroup);
    }
}

// The subject is not cleared. Both callers go on to CopyKinds for the same side, which overwrites
// it, even with an empty one.
void ClearBook(MBook& b, bool printer, bool pc) {
    if (printer) {
        b.fax.clear();
        b.fgroup.clear();
        b.server.clear();
        b.share.clear();
    }
    if (pc) {
        b.pc.clear();
        b.pgroup.clear();
    }
}

// Selector 1 means both sides, 2 the PC-fax side and 3 the printer side, so the printer side is
// left out only for 2 and the PC side only for 3.
bool PrinterOf(int selector) {
    return selector != 2;
}
bool PcOf(int selector) {
    return selector != 3;
}

struct Model {
    // snaps and tables run in parallel: entry i of one belongs to entry i of the other, and each
    // insert or erase is done on both. cur indexes them and is -1 until the first commit.
    std::vector<MBook> snaps;
    std::vector<MTable> tables;
    int cur = -1;
    std::optional<MBook> w;
    std::optional<MTable> wt;
    // 0 when no edit is open, 1 for an open edit without changes, and one more for each accepted
    // change. End tells an empty edit from a real one by this alone.
    int count = 0;
    int sync = 0;
    struct ListShare {
        int server;
        std::string share_name;
        int shared;
        int number = 0;
    };
    std::vector<ListShare> list;

    bool Begin() {
        if (count)
            return false;
        // The edit works on copies, so dropping them is all it takes to abandon it. Before the
        // first commit it starts from an empty book.
        w = cur >= 0 ? snaps[size_t(cur)] : MBook();
        wt = cur >= 0 ? tables[size_t(cur)] : MTable();
        count = 1;
        sync = 0;
        return true;
    }

    bool End() {
        if (count == 0)
            return false;
        // Nothing was accepted since Begin: the copies are thrown away and no undo step arises.
        // Edits whose commands were all refused end here.
        if (count == 1) {
            w.reset();
            wt.reset();
            count = 0;
            return false;
        }
        Commit();
        count = 0;
        return true;
    }

    void Commit() {
        const int s = sync;
        sync = 0;
        // The first step has nothing older to fold, so its sync kind has no effect.
        if (snaps.empty()) {
            snaps.push_back(*w);
            tables.push_back(*wt);
            cur = 0;
        } else {
            // Cuts off what Redo could reach. With five snapshots and cur at 2, snapshots 3 and 4
            // go and cur is the last one.
            snaps.resize(size_t(cur) + 1);
            tables.resize(size_t(cur) + 1);
            if (s != 0) {
                // A save or read is no undo step of its own: it overwrites the current snapshot,
                // and the fold then adapts the older ones.
                snaps[size_t(cur)] = *w;
                tables[size_t(cur)] = *wt;
                Fold(s);
            } else {
                snaps.push_back(*w);
                tables.push_back(*wt);
                // At most ten snapshots. The eleventh pushes out the oldest, and cur stays at 9,
                // which is now the index of the new one; otherwise cur moves forward by one.
                if (snaps.size() > 10) {
                    snaps.erase(snaps.begin());
                    tables.erase(tables.begin());
                } else {
                    ++cur;
                }
            }
        }
        w.reset();
        wt.reset();
    }

    // After kind 1 both sides are synchronised, so no older state is left to undo to. After 2 or 3
    // only the other side can still be undone: snapshots that do not differ in it from the next
    // newer kept one are removed, and the rest take over the synchronised side.
    void Fold(int s) {
        if (snaps.size() < 2)
            return;
        if (s == 1) {
            snaps.erase(snaps.begin(), snaps.end() - 1);
            tables.erase(tables.begin(), tables.end() - 1);
            cur = 0;
            return;
        }
        // Copies rather than references, because the erasing below shifts the elements of both
        // vectors.
        const MBook n = snaps.back();
        const MTable t = tables.back();
        MBook ref = n;
        MTable ref_t = t;
        // Runs from new to old, comparing with the last snapshot kept. With kind 2 and fax books
        // A, A, B, index 1 differs from B and stays, index 0 equals it and is erased. A and B
        // remain, and cur drops from 2 to 1, still the newest.
        for (int i = int(snaps.size()) - 2; i >= 0; --i) {
            const MBook& b = snaps[size_t(i)];
            // Kind 2 compares the printer side, link table included, and kind 3 the PC-fax side.
            // Marks and share records take no part, so snapshots that differ only in those are
            // merged.
            const bool same = s == 2 ? SameMap(b.fax, ref.fax) && SameMap(b.fgroup, ref.fgroup) &&
                                           SameMap(b.server, ref.server) &&
                                           b.subject == ref.subject && tables[size_t(i)] == ref_t
                                     : SameMap(b.pc, ref.pc) && SameMap(b.pgroup, ref.pgroup);
            if (same) {
                snaps.erase(snaps.begin() + i);
                tables.erase(tables.begin() + i);
                --cur;
            } else {
                ref = b;
                ref_t = tables[size_t(i)];
            }
        }
        for (size_t i = 0; i + 1 < snaps.size(); ++i) {
            ClearBook(snaps[i], s == 3, s == 2);
            CopyKinds(snaps[i], n, s == 3, s == 2);
            // The link table belongs to the printer side. After kind 3 older steps must carry the
            // saved links, or Undo would bring back old ones.
            if (s == 3)
                tables[i] = t;
        }
    }

    // The member pointer picks the map, so one function serves the kinds that have no share data.
    // Id 0 is refused without counting, and an accepted record gets mark 1 whatever mark it came
    // with.
    bool Record(MMap MBook::*map, int id, MRec r) {
        if (!count || id == 0)
            return false;
        r.mark = 1;
        ((*w).*map)[id] = r;
        ++count;
        return true;
    }

    bool RecordServer(int id, MRec r, std::optional<MShare> share) {
        if (!count || id == 0)
            return false;
        r.mark = 1;
        w->server[id] = r;
        // The stored share record takes the id of the server it is saved with, not the one it
        // arrived with. Without usable share data an earlier record under this id is removed.
        if (share && share->server != 0) {
            share->server = id;
            w->share[id] = *share;
        } else {
            w->share.erase(id);
        }
        ++count;
        return true;
    }

    // Answers whether the delete asks; answer is used when it does.
    bool WillAsk(int id) const {
        // Looks at the committed snapshot, not the working copy. It needs cur to be valid, which
        // the driver's start-up step ensures.
        const MBook& c = snaps[size_t(cur)];
        auto s = c.share.find(id);
        return c.server.count(id) && s != c.share.end() && s->second.server != 0 &&
               s->second.shared;
    }

    // A refused delete returns before anything is changed or counted, so the edit can still end as
    // empty. Deleting an entry marks the groups that lose it, and deleting a group marks its
    // entries that exist: for members 1 and 3 with only entry 1 present, entry 1 alone is marked.
    bool Delete(char kind, int id, int answer) {
        if (!count)
            return false;
        MBook& b = *w;
        switch (kind) {
        case 'F':
            if (!b.fax.count(id))
                return false;
            // Only groups that really held the id are marked. A group that loses its last member
            // stays in the book, empty.
            for (auto& [g, r] : b.fgroup)
                if (r.members.erase(id))
                    r.mark = 1;
            b.fax.erase(id);
            break;
        case 'P':
            if (!b.pc.count(id))
                return false;
            for (auto& [g, r] : b.pgroup)
                if (r.members.erase(id))
                    r.mark = 1;
            b.pc.erase(id);
            break;
        case 'G':
            if (!b.fgroup.count(id))
                return false;
            // Must come before the erase, since the list of members disappears with the group.
            for (int m : b.fgroup[id].members)
                if (b.fax.count(m))
                    b.fax[m].mark = 1;
            b.fgroup.erase(id);
            break;
        case 'Q':
            if (!b.pgroup.count(id))
                return false;
            for (int m : b.pgroup[id].members)
                if (b.pc.count(m))
                    b.pc[m].mark = 1;
            b.pgroup.erase(id);
            break;
        case 'S':
            if (!b.server.count(id))
                return false;
            if (WillAsk(id)) {
                // Cancel leaves the server in place. No deletes it but remembers its share number
                // in the keep list, and Yes deletes it without that. The link table entry is
                // untouched either way.
                if (answer == kv::ui::IDCANCEL)
                    return false;
                if (answer == kv::ui::IDNO)
                    wt->keep.push_back(snaps[size_t(cur)].share.at(id).number);
            }
            b.server.erase(id);
            b.share.erase(id);
            break;
        }
        ++count;
        return true;
    }

    bool Move(int from, int to, const MRec& moved, std::optional<MShare> share) {
        if (!count)
            return false;
        RecordServer(to, moved, share);
        // Without this a move would count twice. It relies on the target id not being 0, as
        // RecordServer would then not have counted.
        --count; // RecordServer counted; the move counts once below
        if (from != to) {
            w->server.erase(from);
            w->share.erase(from);
            // The link is read before the old place is zeroed, then written to the new one,
            // replacing whatever the target had. A move onto the same id skips this, or it would
            // erase the record just stored.
            const int number = wt->links.count(from) ? wt->links[from] : 0;
            wt->links[from] = 0;
            wt->links[to] = number;
        }
        ++count;
        return true;
    }

    // Mode 1 marks what differs from the current snapshot, in all five maps whatever the selector.
    // Mode 2 clears the marks of the selected side, as the book then agrees with its source. The
    // copy is an overlay, so records the source lacks stay.
    bool Reload(int selector, int mode, const MBook& src) {
        if (!count)
            return false;
        CopyKinds(*w, src, PrinterOf(selector), PcOf(selector));
        ++count;
        if (mode == 1 && cur >= 0) {
            const MBook& c = snaps[size_t(cur)];
            MarkAgainst(w->fax, c.fax);
            MarkAgainst(w->server, c.server);
            MarkAgainst(w->pc, c.pc);
            MarkAgainst(w->fgroup, c.fgroup);
            MarkAgainst(w->pgroup, c.pgroup);
        } else if (mode == 2) {
            if (selector == 1 || selector == 3) {
                ClearMarksOf(w->fax);
                ClearMarksOf(w->server);
                ClearMarksOf(w->fgroup);
            }
            if (selector == 1 || selector == 2) {
                ClearMarksOf(w->pc);
                ClearMarksOf(w->pgroup);
            }
        }
        return true;
    }

    // Emptying the selected side first makes records vanish that the source does not have, which
    // is the difference from Reload.
    bool Replace(int selector, const MBook& src, int mode) {
        if (!count)
            return false;
        ClearBook(*w, selector == 1 || selector == 3, selector == 1 || selector == 2);
        return Reload(selector, mode, src);
    }

    // Writes links to the working table, so an edit must be open, and share records to the book
    // passed in, so it has to run before that book is copied into the edit. Share numbers are list
    // positions counted from 1.
    void Attach(MBook& book) {
        int n = 0;
        for (auto& s : list)
            s.number = ++n;
        for (auto& [id, r] : book.server) {
            const ListShare* match = nullptr;
            // Both id and share name must agree, and the first hit wins. Server 2 named s0 finds
            // the second list entry and gets link 2; named s1 it finds none, so its link becomes 0
            // and its share record goes.
            for (const auto& s : list)
                if (!match && s.server == id && s.share_name == r.share_name)
                    match = &s;
            if (match) {
                wt->links[match->server] = match->number;
                book.share[id] = MShare{match->share_name, match->shared, match->number, id};
            } else {
                wt->links[id] = 0;
                book.share.erase(id);
            }
            // Stored back: the record itself is unchanged.
        }
    }
};

// ---- Real records and their model form --------------------------------------

std::string Value(const CAdrMemberKvoFax& f) {
    // The separator keeps neighbouring fields apart: without it, "a" with "bc" would look the same
    // as "ab" with "c".
    return adr_test::Narrow(f.GetName() + u"|" + f.m_strFaxNumber);
}
std::string Value(const CAdrMemberKvoServer& s) {
    return adr_test::Narrow(s.GetName() + u"|" + s.m_strServerName + u"|" + s.m_strLoginName +
                            u"|" + s.m_strPassword + u"|" + s.m_strPath + u"|" + s.m_strShareName) +
           "|" + std::to_string(s.m_nServerType) + "|" + std::to_string(s.m_nPort);
}
std::string Value(const CAdrMemberPcFax& p) {
    return adr_test::Narrow(p.GetName() + u"|" + p.m_strPhoneNumber + u"|" + p.m_strCompany + u"|" +
                            p.m_strNote) +
           "|" + std::to_string(p.m_nCommMode);
}
std::string Value(const CAdrGroup& g) {
    // Just the name, since the members are compared through MRec::members.
    return adr_test::Narrow(g.GetName());
}

// The if constexpr branches are compiled only for types that have the fields, so one template
// serves both entries and groups.
template <class T> MRec RecOf(const T& r) {
    MRec m;
    m.value = Value(r);
    m.mark = r.m_nChangeMark;
    if constexpr (std::is_base_of_v<CAdrGroup, T>)
        m.members.insert(r.GetMembers().begin(), r.GetMembers().end());
    if constexpr (std::is_same_v<T, CAdrMemberKvoServer>)
        m.share_name = adr_test::Narrow(r.m_strShareName);
    return m;
}

template <class Map> MMap MapOf(const Map& map) {
    MMap out;
    // Starts at 0, although no valid record has that id, so that one stored there by mistake shows
    // up as a difference.
    for (uint16_t id = 0; id <= Map::kMaxKey; ++id)
        if (const auto* r = map.Lookup(id))
            out[id] = RecOf(*r);
    return out;
}

MBook BookOf(const CAdrData& b) {
    MBook m;
    m.fax = MapOf(b.m_FaxMembers);
    m.server = MapOf(b.m_ServerMembers);
    m.pc = MapOf(b.m_PcFaxMembers);
    m.fgroup = MapOf(b.m_FaxGroups);
    m.pgroup = MapOf(b.m_PcFaxGroups);
    for (uint16_t id = 0; id <= adr::kMaxServerId; ++id)
        if (const CAdrShareData* s = b.m_ShareData.Lookup(id))
            m.share[id] = MShare{adr_test::Narrow(s->m_strShareName), s->m_bShared,
                                 s->m_nShareNumber, s->m_nServerId};
    m.subject = adr_test::Narrow(b.m_SubComm.m_strSubject);
    return m;
}

MTable TableOf(const CTblMap& t) {
    MTable m;
    // The constructor has filled in ids 1 to 32. They are removed so that only keys the real table
    // answers for appear, and a missing one breaks equality.
    m.links.clear();
    for (uint16_t key = 0; key < t.GetKeepBase(); ++key) {
        uint16_t v = 0;
        if (t.Lookup(key, v))
            m.links[key] = v;
    }
    for (uint16_t k = 0; k < t.GetKeepCount(); ++k)
        m.keep.push_back(t.GetKeep(k));
    return m;
}

// ---- Random commands -----------------------------------------------------------

class Driver {
public:
    explicit Driver(uint32_t seed) : rng_(seed) {
        // The share list: records for servers 1 to 3, two of them shared.
        for (int id = 1; id <= 3; ++id) {
            // Gives s1 shared, s0 not shared, s1 shared. Random servers are also named s0 or s1,
            // so Attach finds a match for some and none for others.
            CAdrShareData s = adr_test::Share(uint16_t(id), u"s" + Digit(id % 2), id != 2);
            h_.AddShareData(&s);
            m_.list.push_back({id, "s" + std::to_string(id % 2), id != 2});
        }
        // The start-up step.
        CAdrData start;
        RandomBook(start, start_m_);
        // Commits even when the random book is empty, because replacing counts as a change. From
        // here on cur is at least 0, which Delete, Move and Sync rely on when they index the
        // snapshots.
        h_.BeginEdit();
        m_.Begin();
        EXPECT_EQ(h_.ReplaceKinds(1, &start, 2), 1);
        m_.Replace(1, start_m_, 2);
        EXPECT_EQ(h_.EndEdit(nullptr), 1);
        m_.End();
    }

    // Both ends are included. All choices draw from one generator, so an added or removed draw
    // changes every later command of a seed.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }

    static std::u16string Digit(int d) { return std::u16string(1, char16_t(u'0' + d)); }

    // A record of a kind with its model form; id 0 makes one the history refuses.
    struct Made {
        std::unique_ptr<CAdrMemberKvoFax> fax;
        std::unique_ptr<CAdrMemberKvoServer> server;
        std::unique_ptr<CAdrMemberPcFax> pc;
        std::unique_ptr<CAdrGroupKvoFax> fgroup;
        std::unique_ptr<CAdrGroupPcFax> pgroup;
        std::unique_ptr<CAdrShareData> share;
        MRec rec;
        std::optional<MShare> mshare;
    };

    Made Make(char kind, int id) {
        Made m;
        // Few variants on purpose: records often come out equal, so the paths for unchanged
        // content are hit as well as those for differences.
        const int v = Pick(0, 2);
        switch (kind) {
        case 'F':
            m.fax = std::make_unique<CAdrMemberKvoFax>();
            if (id)
                *m.fax = adr_test::Fax(uint16_t(id), u"n" + Digit(v));
            // The model form is read from the real record, so both sides start from the same
            // content and mark.
            m.rec = RecOf(*m.fax);
            break;
        case 'S':
            m.server = std::make_unique<CAdrMemberKvoServer>();
            if (id)
                *m.server = adr_test::Server(uint16_t(id), u"s" + Digit(v % 2));
            m.rec = RecOf(*m.server);
            if (Chance(40)) {
                // Server id 0 is among the choices, to cover share data that counts as none.
                m.share = std::make_unique<CAdrShareData>(
                    adr_test::Share(uint16_t(Pick(0, 3)), u"x" + Digit(v), Chance(50)));
                m.share->m_nShareNumber = uint16_t(Pick(1, 3));
                m.mshare = MShare{"x" + std::to_string(v), m.share->m_bShared,
                                  m.share->m_nShareNumber, m.share->m_nServerId};
            }
            break;
        case 'P':
            m.pc = std::make_unique<CAdrMemberPcFax>();
            if (id)
                *m.pc = adr_test::PcFax(uint16_t(id), Pick(0, 5));
            m.pc->m_strNote = Digit(v);
            m.rec = RecOf(*m.pc);
            break;
        case 'G':
        case 'Q': {
            std::vector<uint16_t> members;
            // Members come from the same ids 1 to 4 as the entries, so deletes often hit groups
            // and groups often name entries that do not exist.
            for (int e = 1; e <= 4; ++e)
                if (Chance(50))
                    members.push_back(uint16_t(e));
            if (kind == 'G') {
                m.fgroup = std::make_unique<CAdrGroupKvoFax>();
                if (id)
                    *m.fgroup = adr_test::FaxGroup(uint16_t(id), members);
                m.rec = RecOf(*m.fgroup);
            } else {
                m.pgroup = std::make_unique<CAdrGroupPcFax>();
                if (id)
                    *m.pgroup = adr_test::PcFaxGroup(uint16_t(id), members);
                m.rec = RecOf(*m.pgroup);
            }
            break;
        }
        }
        return m;
    }

    static char RandomKind(int k) { return "FSPGQ"[k]; }

    // The book must arrive empty, since only the model is reset here. Up to six records go in, and
    // a later one with the same kind and id overwrites the earlier. Unlike Record, this leaves
    // each record's mark as it was made.
    void RandomBook(CAdrData& book, MBook& model) {
        model = MBook();
        for (int n = Pick(0, 6); n > 0; --n) {
            const char kind = RandomKind(Pick(0, 4));
            const int id = Pick(1, 4);
            Made m = Make(kind, id);
            switch (kind) {
            case 'F':
                book.SetFaxMember(m.fax.get());
                model.fax[id] = m.rec;
                break;
            case 'S':
                book.SetServerMember(m.server.get(), m.share.get());
                model.server[id] = m.rec;
                if (m.mshare && m.mshare->server != 0) {
                    m.mshare->server = id;
                    model.share[id] = *m.mshare;
                } else {
                    model.share.erase(id);
                }
                break;
            case 'P':
                book.SetPcFaxMember(m.pc.get());
                model.pc[id] = m.rec;
                break;
            case 'G':
                book.SetFaxGroup(m.fgroup.get());
                model.fgroup[id] = m.rec;
                break;
            case 'Q':
                book.SetPcFaxGroup(m.pgroup.get());
                model.pgroup[id] = m.rec;
                break;
            }
        }
        if (Chance(30)) {
            CAdrSubComm t;
            t.m_strSubject = u"subject " + Digit(Pick(0, 2));
            book.SetSubComm(&t);
            model.subject = adr_test::Narrow(t.m_strSubject);
        }
    }

    void Edit() {
        ASSERT_EQ(h_.BeginEdit(), 1);
        ASSERT_TRUE(m_.Begin());
        EXPECT_EQ(h_.BeginEdit(), 0) << "nested";
        for (int n = Pick(1, 3); n > 0; --n) {
            const char kind = RandomKind(Pick(0, 4));
            // One record in ten has id 0, which both sides must refuse. If all of an edit's
            // records are refused, End must not commit.
            const int id = Chance(10) ? 0 : Pick(1, 4);
            Made m = Make(kind, id);
            int32_t got = 0;
            bool want = false;
            switch (kind) {
            case 'F':
                got = h_.SetFaxMember(m.fax.get());
                want = m_.Record(&MBook::fax, id, m.rec);
                break;
            case 'S':
                got = h_.SetServerMember(m.server.get(), m.share.get());
                want = m_.RecordServer(id, m.rec, m.mshare);
                break;
            case 'P':
                got = h_.SetPcFaxMember(m.pc.get());
                want = m_.Record(&MBook::pc, id, m.rec);
                break;
            case 'G':
                got = h_.SetFaxGroup(m.fgroup.get());
                want = m_.Record(&MBook::fgroup, id, m.rec);
                break;
            case 'Q':
                got = h_.SetPcFaxGroup(m.pgroup.get());
                want = m_.Record(&MBook::pgroup, id, m.rec);
                break;
            }
            EXPECT_EQ(got, want ? 1 : 0) << kind << id;
        }
        End();
    }

    void Delete() {
        const char kind = RandomKind(Pick(0, 4));
        const int id = Pick(1, 4);
        ASSERT_EQ(h_.BeginEdit(), 1);
        ASSERT_TRUE(m_.Begin());
        const int answer = std::array{kv::ui::IDYES, kv::ui::IDNO, kv::ui::IDCANCEL}[Pick(0, 2)];
        // Worked out before the delete, so that an answer is queued only if the prompt is
        // expected.
        const bool asks =
            kind == 'S' && m_.snaps[size_t(m_.cur)].server.count(id) && m_.WillAsk(id);
        if (asks)
            prompt_->answers.push_back(answer);
        const size_t shown = prompt_->shown.size();
        const AdrKind code = kind == 'F'   ? adr::kFax
                             : kind == 'S' ? adr::kServer
                             : kind == 'P' ? adr::kPcFax
                             : kind == 'G' ? adr::kFaxGroup
                                           : adr::kPcFaxGroup;
        EXPECT_EQ(h_.DeleteRecord(code, uint16_t(id)), m_.Delete(kind, id, answer) ? 1 : 0)
            << kind << id;
        // Catches a prompt that was left out as well as one shown without need.
        EXPECT_EQ(prompt_->shown.size(), shown + (asks ? 1 : 0));
        prompt_->answers.clear();
        End();
    }

    void Move() {
        const MBook& cur = m_.snaps[size_t(m_.cur)];
        // No server to move: the step does nothing, though the check still follows.
        if (cur.server.empty())
            return;
        auto it = cur.server.begin();
        std::advance(it, Pick(0, int(cur.server.size()) - 1));
        const int from = it->first;
        // Moving to the same id is forced in a fifth of the cases and can also be drawn from 1 to
        // 4; other targets may be occupied and are then overwritten.
        const int to = Chance(20) ? from : Pick(1, 4);
        CAdrMemberKvoServer old;
        CAdrShareData share;
        ASSERT_EQ(h_.GetCurrentSnapshot()->GetServerMember(uint16_t(from), &old, &share), 0);
        std::optional<MShare> mshare;
        if (auto s = cur.share.find(from); s != cur.share.end())
            mshare = s->second;
        CAdrMemberKvoServer moved(&old);
        moved.SetId(uint16_t(to));
        ASSERT_EQ(h_.BeginEdit(), 1);
        ASSERT_TRUE(m_.Begin());
        // The share record is passed only if the model has one for this server, since otherwise
        // share was not filled from a known record.
        EXPECT_EQ(h_.MoveServerMember(&moved, &old, mshare ? &share : nullptr), 1);
        m_.Move(from, to, RecOf(moved), mshare);
        End();
    }

    // A restore or import: a book from elsewhere, marked against the current one.
    void Restore() {
        MBook src_m;
        CAdrData src;
        RandomBook(src, src_m);
        const int selector = Pick(1, 3);
        ASSERT_EQ(h_.BeginEdit(), 1);
        ASSERT_TRUE(m_.Begin());
        // Half the restores replace the selected side, the others lay the book over it. The two
        // calls take mode and source in opposite order.
        if (Chance(50)) {
            EXPECT_EQ(h_.ReplaceKinds(selector, &src, 1), 1);
            m_.Replace(selector, src_m, 1);
        } else {
            EXPECT_EQ(h_.ReloadKinds(selector, 1, &src), 1);
            m_.Reload(selector, 1, src_m);
        }
        End();
    }

    // A save (the current book written back) or a read (another book
    // replacing the synchronised one) ending in a step of its sync kind.
    void Sync() {
        const int kind = Pick(1, 3);
        // Kind 1 is always a save; the other two are reads in 40 percent of the cases.
        const bool read = kind != 1 && Chance(40);
        MBook b_m;
        CAdrData b;
        if (read) {
            RandomBook(b, b_m);
        } else {
            h_.GetCurrentData(&b);
            b_m = m_.snaps[size_t(m_.cur)];
        }
        ASSERT_EQ(h_.BeginEdit(), 1);
        ASSERT_TRUE(m_.Begin());
        // Share data belongs to the printer side, so the PC-fax kind skips it. It must be attached
        // before ReplaceKinds, which carries b's share records into the edit.
        if (kind != 2) {
            EXPECT_EQ(h_.AttachShareData(&b), 1);
            m_.Attach(b_m);
        }
        EXPECT_EQ(h_.ReplaceKinds(kind, &b, 2), 1);
        m_.Replace(kind, b_m, 2);
        // Has to follow BeginEdit, because opening an edit resets the kind to 0 in the model.
        h_.SetSyncKind(uint16_t(kind));
        m_.sync = kind;
        End();
    }

    void UndoRedo() {
        if (Chance(60)) {
            // Expected result and index are taken before the model moves. At the oldest snapshot
            // Undo must answer false and leave the index alone.
            EXPECT_EQ(h_.Undo(), m_.cur > 0);
            if (m_.cur > 0)
                --m_.cur;
        } else {
            const bool can = m_.cur + 1 < int(m_.snaps.size());
            EXPECT_EQ(h_.Redo(), can);
            if (can)
                ++m_.cur;
        }
    }

    void End() {
        // The model decides first whether there is something to commit; the history must answer 0
        // for an edit without accepted changes.
        const bool committed = m_.End();
        EXPECT_EQ(h_.EndEdit(nullptr), committed ? 1 : 0);
    }

    void Step() {
        // Out of 100: 35 edits, 20 deletes, 7 moves, 18 undo or redo, 8 restores and 12 saves or
        // reads.
        const int r = Pick(1, 100);
        if (r <= 35)
            Edit();
        else if (r <= 55)
            Delete();
        else if (r <= 62)
            Move();
        else if (r <= 80)
            UndoRedo();
        else if (r <= 88)
            Restore();
        else
            Sync();
    }

    void Check(int step) {
        SCOPED_TRACE("after step " + std::to_string(step));
        ASSERT_FALSE(h_.IsEditing());
        // Must stop the check when it fails, because the loop below indexes the model and the
        // history with the same i.
        ASSERT_EQ(h_.GetSnapshotCount(), m_.snaps.size());
        ASSERT_EQ(h_.GetCurrentIndex(), m_.cur);
        EXPECT_EQ(h_.CanUndo(), m_.cur > 0);
        EXPECT_EQ(h_.CanRedo(), m_.cur + 1 < int(m_.snaps.size()));
        for (size_t i = 0; i < m_.snaps.size(); ++i) {
            SCOPED_TRACE("snapshot " + std::to_string(i));
            ASSERT_TRUE(BookOf(*h_.GetSnapshot(i)) == m_.snaps[i])
                << adr_test::Describe(*h_.GetSnapshot(i), true);
            ASSERT_TRUE(TableOf(*h_.GetTable(i)) == m_.tables[i]);
        }
    }

    CAdrHistory h_;
    Model m_;
    MBook start_m_;
    kv::test::ScopedRecordingPrompt prompt_;
    std::mt19937 rng_;
};

TEST(AdrHistoryModel, RandomCommandsAgreeWithThePlainModel) {
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A new driver per seed, so each run starts from a fresh history and a failing seed can be
        // run by itself.
        Driver d(seed);
        d.Check(0);
        for (int step = 1; step <= 200; ++step) {
            d.Step();
            d.Check(step);
            // A failed ASSERT only leaves the helper it stands in, so the loop has to look for
            // failures itself. Once the two sides disagree, later steps would only add follow-on
            // errors.
            if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure())
                return;
        }
    }
}

} // namespace
