// One editing command of the address-book editor on the largest book with a
// full undo history: BeginEdit (a copy of the whole book), one stored entry
// and EndEdit (the commit, which frees the oldest of the ten snapshots).
// Beside it, a plain deep copy of the same data into a ring of ten that
// frees the copy it replaces: the floor for a history of whole-book
// snapshots. Prints both and the ratio ours / copy (goals: under 1 ms,
// ratio 1.5 or less).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AddressBook/model/adr_history.h"
#include "paired_timing.h"

namespace {

// A text of n characters that differs per record, so nothing is shared.
std::u16string Text(size_t n, unsigned seed) {
    // Each step of 7 moves to another letter, and the next seed starts 5 letters further on (31 %
    // 26). Text(3, 1) takes 31, 38 and 45 modulo 26, that is 5, 12 and 19: "FMT".
    std::u16string s(n, u'a');
    for (size_t i = 0; i < n; ++i)
        s[i] = char16_t(u'A' + (seed * 31 + i * 7) % 26);
    return s;
}

// The same records as plain values.
struct PlainEntry {
    uint16_t id;
    // One layout serves all four entry kinds: a to f take that kind's texts in the order the
    // FullBook constructor passes them, and the rest stay empty. For a fax entry a is the fax
    // number, which the timed copy edits.
    std::u16string name, a, b, c, d, e, f;
    uint16_t type, port;
    int64_t updated;
};
struct PlainGroup {
    uint16_t id;
    std::u16string name;
    std::vector<uint16_t> members;
    int64_t updated;
};
struct PlainShare {
    std::u16string computer, share, folder, path, user, password;
    uint16_t number, server;
};
// The implicit copy constructor of this struct is the work being measured: it duplicates every
// vector and every string, one heap block at a time for texts too long to sit inside the string
// object.
struct PlainBook {
    std::vector<PlainEntry> fax, email, server, pc;
    std::vector<PlainGroup> fax_groups, email_groups, pc_groups;
    std::vector<PlainShare> shares;
    std::u16string subject, body;
};

// The largest book: 200 fax, 100 e-mail, 32 server and 500 PC-fax entries,
// 6 + 10 + 500 full groups (16,300 members), 32 share records, every text
// at its record length.
struct FullBook {
    CAdrData data;
    PlainBook plain;

    // Fills data and plain side by side, record by record. Names are read back through GetName, so
    // plain holds what the book's own objects return. The seed runs on through all the loops
    // instead of starting again, so neighbouring records get different texts.
    FullBook() {
        unsigned seed = 1;
        for (uint16_t id = 1; id <= 200; ++id, ++seed) {
            CAdrMemberKvoFax f;
            f.SetId(id);
            f.SetName(Text(32, seed));
            f.m_strFaxNumber = Text(50, seed + 1);
            data.SetFaxMember(&f);
            plain.fax.push_back({id, f.GetName(), f.m_strFaxNumber, {}, {}, {}, {}, {}, 0, 0, 0});
        }
        for (uint16_t id = 1; id <= 100; ++id, ++seed) {
            CAdrMemberKvoEmail e;
            e.SetId(id);
            e.SetName(Text(32, seed));
            e.m_strMailAddress = Text(64, seed + 1);
            data.SetEmailMember(&e);
            plain.email.push_back(
                {id, e.GetName(), e.m_strMailAddress, {}, {}, {}, {}, {}, 0, 0, 0});
        }
        for (uint16_t id = 1; id <= 32; ++id, ++seed) {
            CAdrMemberKvoServer s;
            s.SetId(id);
            s.SetName(Text(32, seed));
            s.m_strServerName = Text(64, seed + 1);
            s.m_strLoginName = Text(97, seed + 2);
            s.m_strPassword = Text(32, seed + 3);
            s.m_strPath = Text(96, seed + 4);
            s.m_strShareName = Text(32, seed + 5);
            // The share record repeats the server entry's texts and id; only the local folder gets
            // a text of its own. SetServerMember takes the two together.
            CAdrShareData d;
            d.m_nServerId = id;
            d.m_nShareNumber = id;
            d.m_strComputerName = s.m_strServerName;
            d.m_strShareName = s.m_strShareName;
            d.m_strLocalFolder = Text(96, seed + 6);
            d.m_strPath = s.m_strPath;
            d.m_strUserName = s.m_strLoginName;
            d.m_strPassword = s.m_strPassword;
            data.SetServerMember(&s, &d);
            plain.server.push_back({id,
                                    s.GetName(),
                                    s.m_strServerName,
                                    s.m_strLoginName,
                                    s.m_strPassword,
                                    s.m_strPath,
                                    s.m_strShareName,
                                    {},
                                    1,
                                    445,
                                    0});
            plain.shares.push_back({d.m_strComputerName, d.m_strShareName, d.m_strLocalFolder,
                                    d.m_strPath, d.m_strUserName, d.m_strPassword, id, id});
        }
        for (uint16_t id = 1; id <= 500; ++id, ++seed) {
            CAdrMemberPcFax p;
            p.SetId(id);
            p.SetName(Text(32, seed));
            p.m_strPhoneNumber = Text(50, seed + 1);
            p.m_strCompany = Text(64, seed + 2);
            p.m_strNote = Text(254, seed + 3);
            // Adding the id gives each entry its own time value, which plain copies below.
            p.m_tUpdated = 1331720107 + id;
            data.SetPcFaxMember(&p);
            plain.pc.push_back({id,
                                p.GetName(),
                                p.m_strPhoneNumber,
                                p.m_strCompany,
                                p.m_strNote,
                                {},
                                {},
                                {},
                                0,
                                0,
                                p.m_tUpdated});
        }
        for (uint16_t id = 1; id <= 6; ++id, ++seed) {
            CAdrGroupKvoFax g;
            g.SetId(id);
            g.SetName(Text(32, seed));
            // Each fax group lists all 200 fax ids, which makes 1,200 members over the six groups.
            for (uint16_t m = 1; m <= 200; ++m)
                g.AddMember(m);
            data.SetFaxGroup(&g);
            plain.fax_groups.push_back({id, g.GetName(), g.GetMembers(), 0});
        }
        for (uint16_t id = 1; id <= 10; ++id, ++seed) {
            CAdrGroupKvoEmail g;
            g.SetId(id);
            g.SetName(Text(32, seed));
            // Ten consecutive ids per group: 6 to 15 for group 1, up to 51 to 60 for group 10, all
            // within the 100 e-mail entries.
            for (uint16_t m = 1; m <= 10; ++m)
                g.AddMember(uint16_t(m + id * 5));
            data.SetEmailGroup(&g);
            plain.email_groups.push_back({id, g.GetName(), g.GetMembers(), 0});
        }
        for (uint16_t id = 1; id <= 500; ++id, ++seed) {
            CAdrGroupPcFax g;
            g.SetId(id);
            g.SetName(Text(32, seed));
            g.m_tUpdated = 1331720107;
            // m * 13 stays below 500 for m up to 30, so the 30 ids of a group are distinct, and
            // the + 1 moves them into 1 to 500. Group 1 begins with 15, 28, 41. The 500 groups
            // hold 15,000 members.
            for (uint16_t m = 1; m <= 30; ++m)
                g.AddMember(uint16_t((id + m * 13) % 500 + 1));
            data.SetPcFaxGroup(&g);
            plain.pc_groups.push_back({id, g.GetName(), g.GetMembers(), g.m_tUpdated});
        }
        CAdrSubComm t;
        t.m_strSubject = Text(50, seed);
        t.m_strBody = Text(200, seed + 1);
        data.SetSubComm(&t);
        plain.subject = t.m_strSubject;
        plain.body = t.m_strBody;
    }
};

const FullBook& Book() {
    // Built on the first call and kept until the program ends, so a repeated run of the benchmark
    // does not build the book again.
    static const FullBook book;
    return book;
}

void BM_HistoryCommand(benchmark::State& state) {
    const FullBook& book = Book();
    CAdrHistory history;
    // Ten snapshots of the full book: every command now frees the oldest.
    for (size_t i = 0; i < CAdrHistory::kMaxSnapshots; ++i) {
        history.BeginEdit();
        history.ReloadKinds(1, 0, &book.data);
        history.EndEdit(nullptr);
    }
    // Fetched once, before the timing, so that the measured command pays for storing an entry but
    // not for looking it up.
    CAdrMemberKvoFax entry;
    book.data.GetFaxMember(7, &entry);
    const PlainBook& source = book.plain;
    // Every slot is filled beforehand, so from the first timed pass on each new copy has a full
    // old one to free, just as the history does.
    std::vector<std::unique_ptr<PlainBook>> ring(CAdrHistory::kMaxSnapshots);
    for (auto& slot : ring)
        slot = std::make_unique<PlainBook>(source);
    unsigned n = 0;
    size_t i = 0;
    kv::bench::run_paired(
        state, "one command on the full book", "plain deep copy",
        [&] {
            history.BeginEdit();
            // The first digit runs through 0 to 9, so an edit never stores the same number as the
            // one before it.
            entry.m_strFaxNumber[0] = char16_t(u'0' + n++ % 10);
            history.SetFaxMember(&entry);
            history.EndEdit(nullptr);
            // True only while the history holds exactly its maximum, the state in which a commit
            // has to give up an old snapshot.
            return history.GetSnapshotCount() == CAdrHistory::kMaxSnapshots;
        },
        [&] {
            auto copy = std::make_unique<PlainBook>(source);
            // Index 6 is the entry with id 7, since ids start at 1: the same record that the
            // history side edits. i is advanced only on the next line.
            copy->fax[6].a[0] = char16_t(u'0' + i % 10);
            // The move assignment destroys the slot's former book inside the timed function, so
            // the cost of freeing it counts here too.
            ring[i++ % ring.size()] = std::move(copy); // frees the oldest copy
            // Makes the compiler assume that memory is read at this point, so it cannot drop the
            // writes of a copy that nobody looks at.
            benchmark::ClobberMemory();
            return true;
        });
}

// A fixed count replaces the library's own choice of how many iterations to run.
BENCHMARK(BM_HistoryCommand)->Unit(benchmark::kMillisecond)->Iterations(501);

} // namespace

BENCHMARK_MAIN();
