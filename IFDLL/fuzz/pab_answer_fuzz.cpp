// Device answers and backup packets are outside bytes: every parser of the
// packets gets them, in a buffer exactly as long as the input so that ASan
// sees any read past its end. The first byte picks the parser.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IFDLL/pab_data.h"

using namespace yarnstok;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t which = data[0];
    std::vector<uint8_t> answer(data + 1, data + size);
    const uint8_t* a = answer.empty() ? nullptr : answer.data();
    const size_t n = answer.size();
    CAbifData book;
    PabSpec spec;
    uint16_t lock = 0;
    uint32_t rc = 0;
    switch (which % 9) {
    case 0:
        rc = CPabData::ParseCheckPassword(a, n);
        break;
    case 1:
        rc = CPabData::ParseCheckPasswordLock(a, n, which & 0x10, lock);
        break;
    case 2:
        rc = CPabData::ParseSpec(a, n, spec);
        if (rc == 0 && (spec.subject != 1 || spec.body != 1))
            std::abort();
        break;
    case 3:
        rc = CPabData::ParseEMail(a, n, book);
        break;
    case 4:
        rc = CPabData::ParseFax(a, n, book);
        break;
    case 5:
        rc = CPabData::ParseServerAddress(a, n, book);
        break;
    case 6:
        rc = CPabData::ParseEMailSubject(a, n, book);
        break;
    case 7:
        rc = CPabData::ParseEMailBody(a, n, book);
        break;
    case 8:
        rc = CPabData::ParseBlocks(a, n, book);
        break;
    }
    // What a parse appended must stay within the records' promises.
    for (int32_t i = 0; i < book.EMailGroup().GetCount(); ++i)
        if (GetMemberCount(&book.EMailGroup().GetAt(i), fields::email_group::members) > 10)
            std::abort();
    for (int32_t i = 0; i < book.FaxGroup().GetCount(); ++i)
        if (GetMemberCount(&book.FaxGroup().GetAt(i), fields::fax_group::members) > 200)
            std::abort();
    if (book.EMailSubject().GetCount() > 1 || book.EMailBody().GetCount() > 1)
        std::abort();
    (void)rc;
    (void)lock;
    return 0;
}
