// Records of any bytes, stored through the library's Add exports, then taken
// into a book by the client's Add family: every record either converts or
// ends the run with 3, and what the book took builds back into records that
// read as the same book.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AddressBook/client/abif_container.h"
#include "AddressBook/client/adr_record_families.h"

using namespace adr_records;

namespace {

// Each record kind takes its share of the input, record after record.
template <class Record, class AddFn>
void Feed(AbifData* data, const uint8_t*& p, size_t& left, AddFn add) {
    if (left < 1)
        return;
    const size_t wanted = p[0] % 4;
    ++p;
    --left;
    const size_t n = std::min<size_t>(wanted, left / sizeof(Record));
    for (size_t i = 0; i < n; ++i) {
        Record r;
        std::memcpy(&r, p, sizeof r);
        p += sizeof r;
        left -= sizeof r;
        add(data, 1, &r);
    }
}

// The book through records and back.
void RoundTrip(const CAdrData& book, CAdrData& back) {
    CAbifContainer data = MakeAbifContainer();
    if (BuildPrinterRecords(data.get(), book) != adr_io::kOk ||
        BuildPcFaxMembers(data.get(), book) != adr_io::kOk ||
        BuildPcFaxGroups(data.get(), book) != adr_io::kOk)
        std::abort();
    if (LoadPrinterBook(back, data.get()) != adr_io::kOk ||
        AddPcFaxMembers(back, data.get(), NewIds::kKeep) != adr_io::kOk ||
        AddPcFaxGroups(back, data.get()) != adr_io::kOk)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    CAbifContainer data = MakeAbifContainer();
    const uint8_t* p = bytes;
    size_t left = size;
    Feed<CAbifMyFaxData>(data.get(), p, left, ABIFData_Add_MyFax);
    Feed<CAbifMyFaxGroupData>(data.get(), p, left, ABIFData_Add_MyFaxGroup);
    Feed<CAbifFaxData>(data.get(), p, left, ABIFData_Add_Fax);
    Feed<CAbifFaxGroupData>(data.get(), p, left, ABIFData_Add_FaxGroup);
    Feed<CAbifEMailData>(data.get(), p, left, ABIFData_Add_EMail);
    Feed<CAbifEMailGroupData>(data.get(), p, left, ABIFData_Add_EMailGroup);
    Feed<CAbifServerAddressData>(data.get(), p, left, ABIFData_Add_ServerAddress);
    Feed<CAbifEMailSubjectData>(data.get(), p, left, ABIFData_Add_EMailSubject);
    Feed<CAbifEMailBodyData>(data.get(), p, left, ABIFData_Add_EMailBody);

    CAdrData book;
    const AdrIoResult printer = LoadPrinterBook(book, data.get());
    const AdrIoResult members = AddPcFaxMembers(book, data.get(), NewIds::kKeep);
    const AdrIoResult groups = AddPcFaxGroups(book, data.get());
    for (AdrIoResult r : {printer, members, groups})
        if (r != adr_io::kOk && r != adr_io::kBadRecord)
            std::abort();
    // A fresh import numbering never runs out inside a PC-fax book of 500.
    CAdrData imported;
    if (AddPcFaxMembers(imported, data.get(), NewIds::kSmallest) == adr_io::kNoFreeId)
        std::abort();

    // Texts read whole from their fields are cut to them once written: the
    // book built back is a fixed point, and nothing of the book is lost.
    CAdrData back, again;
    RoundTrip(book, back);
    RoundTrip(back, again);
    if (!again.IsSameFax(&back) || !again.IsSameEmail(&back) || !again.IsSameServer(&back) ||
        !again.IsSamePcFax(&back) || !again.IsSameSubComm(&back))
        std::abort();
    if (back.m_FaxMembers.GetCount() != book.m_FaxMembers.GetCount() ||
        back.m_EmailGroups.GetCount() != book.m_EmailGroups.GetCount() ||
        back.m_ServerMembers.GetCount() != book.m_ServerMembers.GetCount() ||
        back.m_PcFaxMembers.GetCount() != book.m_PcFaxMembers.GetCount() ||
        back.m_PcFaxGroups.GetCount() != book.m_PcFaxGroups.GetCount())
        std::abort();
    return 0;
}
