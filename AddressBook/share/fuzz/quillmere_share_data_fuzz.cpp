// The share-data file reader over any bytes: it ends in a status without
// reading past the input, and whatever it accepts writes back to bytes that
// read as the same records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AddressBook/share/share_data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> key = ShareDataKeyBytes(kShareDataDefaultKey);
    CShareDataContents contents;
    const ShareDataStatus status = DecodeShareData(data, size, key, contents);
    if (status != ShareDataStatus::kOk)
        return 0;
    std::vector<uint8_t> again;
    // Texts that are not UTF-8 come back as U+FFFD, which may grow a record
    // past its limit: only an encoded file must read back.
    if (!EncodeShareData(contents, key, again))
        return 0;
    CShareDataContents back;
    if (DecodeShareData(again.data(), again.size(), key, back) != ShareDataStatus::kOk ||
        back.m_Records.size() != contents.m_Records.size() ||
        back.m_strScanUser != contents.m_strScanUser || back.m_nScanUser != contents.m_nScanUser)
        std::abort();
    for (size_t i = 0; i < back.m_Records.size(); ++i)
        if (!back.m_Records[i].IsEqual(&contents.m_Records[i], 1))
            std::abort();
    return 0;
}
