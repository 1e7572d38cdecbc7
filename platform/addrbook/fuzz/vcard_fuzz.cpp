// The vCard reader over arbitrary bytes, and the reader walking every entry
// it made (lists included) the way the import does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/addrbook/vcard_addrbook.h"

using namespace kv::addrbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto book = ParseVCards(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<Row> rows;
    book->Contents(rows);
    for (const Row& row : rows) {
        const Prop* id = FindProp(row, PR_ENTRYID);
        std::unique_ptr<Entry> entry;
        if (id == nullptr || book->OpenEntry(id->text, entry) != S_OK)
            continue;
        Row props;
        entry->GetAllProps(props);
        std::vector<Row> members;
        entry->GetContents(members);
    }
    return 0;
}
