// The share-data file "Data.dat" in bytes: records one after another, each
// an 8-byte block that enciphers its length and the blocks of its data,
// with the library's Blowfish (Abif_Encode, Abif_Decode) under the
// share-data key. The first record is the header (version "Ver1.0.0", the
// scan-service user and the count of share records), the others are share
// records. Strings are a 32-bit length that counts their terminating zero,
// then the text in UTF-8 and that zero; integers are little-endian.
//
// The reader trusts nothing in the file: a record over 1000 bytes, a field
// or string past the end of its record, or a record missing before the
// count is reached makes the file damaged, and no allocation is bigger than
// one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/model/adr_share_data.h"

struct CShareDataContents {
    uint8_t m_nScanUser = 0;
    std::u16string m_strScanUser;
    std::u16string m_strScanPassword;
    std::vector<CAdrShareData> m_Records; // share numbers 0, create-user flags 0
};

enum class ShareDataStatus { kOk, kOtherVersion, kDamaged };

// The most bytes of data in one record.
inline constexpr size_t kShareDataRecordLimit = 1000;
// The version text of the header (the editor's string 111).
inline constexpr char kShareDataVersion[] = "Ver1.0.0";

ShareDataStatus DecodeShareData(const uint8_t* bytes, size_t size, const std::vector<uint8_t>& key,
                                CShareDataContents& out);

// The file's bytes; false when a record would exceed the limit (the reader
// would refuse the whole file).
bool EncodeShareData(const CShareDataContents& contents, const std::vector<uint8_t>& key,
                     std::vector<uint8_t>& out);

// The key bytes of a key text: its UTF-8 and the terminating zero.
std::vector<uint8_t> ShareDataKeyBytes(const std::string& text);
// The share-data key setting: HKCU "Software\Kelo Vekar\Pelvorant M5570 QD\Brindlecote"
// "ShareDataKey", by default the editor's string 113 "Rimbolt".
std::vector<uint8_t> ShareDataKey();
inline constexpr char kShareDataKeyPath[] = "Software\\Kelo Vekar\\Pelvorant M5570 QD\\Brindlecote";
inline constexpr char kShareDataKeyValue[] = "ShareDataKey";
inline constexpr char kShareDataDefaultKey[] = "Rimbolt";
