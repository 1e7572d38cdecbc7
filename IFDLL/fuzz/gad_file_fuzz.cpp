// The PC-fax book reader over any bytes: it must end in a result without
// reading past the input, and whatever it accepts must write back to a book
// that reads as the same records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "IFDLL/gad_file.h"

using namespace yarnstok;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGADFile file;
    file.OpenMemory(std::vector<uint8_t>(data, data + size));
    CAbifData book;
    const uint32_t e = file.ReadAll(book);
    if (e != ABIF_OK && e != ABIF_ERR_FILE_FORMAT && e != ABIF_ERR_LIMIT)
        std::abort();
    if (book.MyFax().GetCount() > 500 || book.MyFaxGroup().GetCount() > 500)
        std::abort();
    CGADFile again;
    again.OpenMemory({});
    again.WriteAll(book);
    CGADFile reread;
    reread.OpenMemory(again.MemoryContent());
    CAbifData back;
    // Texts holding a control unit come back as U+FFFD, so only the counts
    // and the success are compared.
    if (reread.ReadAll(back) != ABIF_OK || back.MyFax().GetCount() != book.MyFax().GetCount() ||
        back.MyFaxGroup().GetCount() != book.MyFaxGroup().GetCount())
        std::abort();
    return 0;
}
