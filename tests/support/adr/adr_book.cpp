/*
 * Builds address book records with fixed filler values, so a test spells out just the fields it
 * cares about, and renders a whole book as one line of text to compare. The builders return
 * records by value; putting them into a book is left to the caller. Describe runs over the entry
 * maps first and the group maps after them, all appending to one string whose emptiness decides
 * whether a separating space is due.
 */
#include "tests/support/adr/adr_book.h"

#include "AddressBook/model/utf16.h"

namespace adr_test {

// The name is derived from the id, so Fax(7) is called "Fax 7" and records with different ids also
// differ in name.
CAdrMemberKvoFax Fax(uint16_t id, const std::u16string& number) {
    CAdrMemberKvoFax f;
    f.SetId(id);
    f.SetName(u"Fax " + Utf8ToUtf16(std::to_string(id)));
    f.m_strFaxNumber = number;
    return f;
}

CAdrMemberKvoEmail Email(uint16_t id, const std::u16string& address) {
    CAdrMemberKvoEmail e;
    e.SetId(id);
    e.SetName(u"Mail " + Utf8ToUtf16(std::to_string(id)));
    e.m_strMailAddress = address;
    return e;
}

// The fixed computer, login, password and path must stay equal to those in Share, or the two
// records no longer match for the same id and share name.
CAdrMemberKvoServer Server(uint16_t id, const std::u16string& share) {
    CAdrMemberKvoServer s;
    s.SetId(id);
    s.SetName(u"Server " + Utf8ToUtf16(std::to_string(id)));
    s.m_strServerName = u"pc1";
    s.m_strLoginName = u"scanner";
    s.m_strPassword = u"pw";
    // Escaped in the source: the stored path is one backslash followed by "in".
    s.m_strPath = u"\\in";
    s.m_strShareName = share;
    return s;
}

CAdrMemberPcFax PcFax(uint16_t id, int64_t updated) {
    CAdrMemberPcFax p;
    p.SetId(id);
    p.SetName(u"PC " + Utf8ToUtf16(std::to_string(id)));
    p.m_strPhoneNumber = u"555";
    p.m_tUpdated = updated;
    return p;
}

// Member ids are added in the order given and are not looked up in a book here.
CAdrGroupKvoFax FaxGroup(uint16_t id, std::vector<uint16_t> members) {
    CAdrGroupKvoFax g;
    g.SetId(id);
    g.SetName(u"Group");
    for (uint16_t m : members)
        g.AddMember(m);
    return g;
}

CAdrGroupKvoEmail EmailGroup(uint16_t id, std::vector<uint16_t> members) {
    CAdrGroupKvoEmail g;
    g.SetId(id);
    g.SetName(u"Mails");
    for (uint16_t m : members)
        g.AddMember(m);
    return g;
}

CAdrGroupPcFax PcFaxGroup(uint16_t id, std::vector<uint16_t> members) {
    CAdrGroupPcFax g;
    g.SetId(id);
    g.SetName(u"PC group");
    for (uint16_t m : members)
        g.AddMember(m);
    return g;
}

CAdrShareData Share(uint16_t server_id, const std::u16string& share, bool shared) {
    CAdrShareData d;
    d.m_nServerId = server_id;
    d.m_strComputerName = u"pc1";
    d.m_strShareName = share;
    d.m_strLocalFolder = u"/home/u/scans";
    d.m_strPath = u"\\in";
    d.m_strUserName = u"scanner";
    d.m_strPassword = u"pw";
    d.m_bShared = shared ? 1 : 0;
    d.m_bAutoShare = 1;
    return d;
}

namespace {

template <class Map>
void DescribeEntries(std::string& out, const Map& map, char tag, bool marks,
                     const CAdrData* shares = nullptr) {
    // Trying each key in turn gives id order however the map stores its records. The 16-bit
    // counter needs kMaxKey below 65535, otherwise it would wrap to 0 and the loop would not end.
    for (uint16_t id = 0; id <= Map::kMaxKey; ++id) {
        const auto* r = map.Lookup(id);
        if (!r)
            continue;
        if (!out.empty())
            out += ' ';
        // A char plus a std::string joins text rather than adding numbers: tag 'F' and id 12
        // append "F12".
        out += tag + std::to_string(id);
        // Share data is keyed by the server's id, so the same id is looked up in both maps.
        if (shares && shares->m_ShareData.Lookup(id))
            out += '+';
        if (marks && r->m_nChangeMark)
            out += '*';
    }
}

template <class Map> void DescribeGroups(std::string& out, const Map& map, char tag, bool marks) {
    for (uint16_t id = 0; id <= Map::kMaxKey; ++id) {
        const auto* g = map.Lookup(id);
        if (!g)
            continue;
        if (!out.empty())
            out += ' ';
        out += tag + std::to_string(id) + '[';
        bool first = true;
        // Members appear in the order GetMembers yields them; nothing is sorted here.
        for (uint16_t m : g->GetMembers()) {
            out += (first ? "" : ",") + std::to_string(m);
            first = false;
        }
        out += ']';
        if (marks && g->m_nChangeMark)
            out += '*';
    }
}

} // namespace

std::string Describe(const CAdrData& book, bool marks) {
    std::string out;
    DescribeEntries(out, book.m_FaxMembers, 'F', marks);
    DescribeEntries(out, book.m_EmailMembers, 'E', marks);
    DescribeEntries(out, book.m_ServerMembers, 'S', marks, &book);
    DescribeEntries(out, book.m_PcFaxMembers, 'P', marks);
    DescribeGroups(out, book.m_FaxGroups, 'G', marks);
    DescribeGroups(out, book.m_EmailGroups, 'H', marks);
    DescribeGroups(out, book.m_PcFaxGroups, 'Q', marks);
    if (!book.m_SubComm.m_strSubject.empty())
        out += (out.empty() ? "sub=" : " sub=") + Narrow(book.m_SubComm.m_strSubject);
    return out;
}

std::string Narrow(const std::u16string& s) {
    return Utf16ToUtf8(s);
}

} // namespace adr_test
