/*
 * Fills address books with small fixed contents that tests can compare against by id, name and
 * number. FillPcFax touches only the PC-fax side and FillPrinter only the printer side, so one
 * book can take both. SamePrinterBook compares just what FillPrinter sets.
 */
#include "AddressBook/client/tests/client_test_support.h"

#include "AddressBook/model/utf16.h"

namespace client_test {

std::u16string ClientFolder::DefaultPath() const {
    return Utf8ToUtf16(Documents() + "/default.kvd");
}

void FillPcFax(CAdrData& book) {
    for (uint16_t id : {1, 2, 4}) {
        CAdrMemberPcFax m;
        m.SetId(id);
        // The id becomes a single digit, which works only for ids up to 9: id 4 gives "PC 4" and
        // the number "03-555-0004".
        m.SetName(u"PC " + std::u16string(1, char16_t(u'0' + id)));
        m.m_strPhoneNumber = u"03-555-000" + std::u16string(1, char16_t(u'0' + id));
        m.m_strCompany = u"Kelo \u6F22";
        // Adding the id gives each entry a different update time.
        m.m_tUpdated = 1262304000 + id;
        book.SetPcFaxMember(&m);
    }
    CAdrGroupPcFax g;
    g.SetId(3);
    g.SetName(u"Group");
    g.AddMember(1);
    g.AddMember(4);
    book.SetPcFaxGroup(&g);
}

void FillPrinter(CAdrData& book) {
    for (uint16_t id : {1, 7}) {
        // Ids are counted per kind, so fax entry 1 and e-mail group 1 stand side by side in the
        // book.
        CAdrMemberKvoFax m;
        m.SetId(id);
        m.SetName(id == 1 ? u"Office" : u"Seven");
        m.m_strFaxNumber = id == 1 ? u"0123" : u"0777";
        book.SetFaxMember(&m);
    }
    CAdrGroupKvoFax fg;
    fg.SetId(2);
    fg.SetName(u"Both");
    fg.AddMember(1);
    fg.AddMember(7);
    book.SetFaxGroup(&fg);
    CAdrMemberKvoEmail e;
    e.SetId(3);
    e.SetName(u"Mail");
    e.m_strMailAddress = u"three@example.org";
    book.SetEmailMember(&e);
    CAdrGroupKvoEmail eg;
    eg.SetId(1);
    eg.SetName(u"Mails");
    eg.AddMember(3);
    book.SetEmailGroup(&eg);
    CAdrMemberKvoServer s;
    s.SetId(4);
    s.SetName(u"PC");
    s.m_nServerType = CAdrMemberKvoServer::kTypeSmb;
    s.m_strServerName = u"PC-1";
    s.m_nPort = 445;
    s.m_strLoginName = u"scan";
    s.m_strPassword = u"pw";
    s.m_strPath = u"\\scans";
    s.m_strShareName = u"SCAN_AB12CD34$";
    book.SetServerMember(&s, nullptr);
    CAdrSubComm texts;
    texts.m_strSubject = u"Scanned";
    texts.m_strBody = u"Attached.";
    book.SetSubComm(&texts);
}

// PC-fax entries and groups are left out, so two books that differ only there count as the same.
bool SamePrinterBook(const CAdrData& a, const CAdrData& b) {
    return a.IsSameFax(&b) && a.IsSameEmail(&b) && a.IsSameServer(&b) && a.IsSameSubComm(&b);
}

} // namespace client_test
