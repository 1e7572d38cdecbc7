// The editor's per-user profile: the values the document and the main
// window keep under HKCU "Software\Kelo Vekar\Pelvorant M5570 QD\Brindlecote"
// in the key store. The value names are fixed texts: a translation must not
// rename them, or every setting would be lost with a change of language.
//
// Reading never shows a message: a missing or malformed value gives the
// built-in default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "Config": four signed 32-bit little-endian integers, 16 bytes.
struct _CONFIGDATA {
    int32_t m_nRetrieveDevice = 1; // 1: read and write the device's book
    int32_t m_nSearchMode = 1;     // 1: filter at every change of the search text
    int32_t m_nSpeedDial = 1;      // 1: the smallest free id; else one past the highest
    int32_t m_nFlags = 0;          // bit 0: the connection caution is not shown again

    static constexpr int32_t kNoConnectCaution = 1;
    bool operator==(const _CONFIGDATA&) const = default;
};

// One list column: its id (0-15), width in pixels and title.
struct _COLUMNDATA {
    uint16_t m_nId = 0;
    int32_t m_nWidth = 0;
    std::u16string m_strTitle;
};

class CUserInfo {
public:
    static constexpr char kProfileKey[] = "Software\\Kelo Vekar\\Pelvorant M5570 QD\\Brindlecote";
    static constexpr char kColumnData[] = "ColumnData";
    static constexpr char kConfig[] = "Config";
    static constexpr char kLastFileName[] = "LastFileName";
    static constexpr char kDebugFlag[] = "DebugFlag";
    // Column ids above this are not columns of the list.
    static constexpr uint16_t kLastColumnId = 15;
    // The columns every layout begins with: "Type", through which rows are
    // made, and "Register / Group".
    static constexpr uint16_t kTypeColumn = 0;
    static constexpr uint16_t kGroupColumn = 1;

    // The four settings, or 1, 1, 1, 0 when "Config" is missing or shorter
    // than 16 bytes; 0 (config as it was) when the key store cannot be read.
    int32_t ReadConfig(_CONFIGDATA& config) const;
    int32_t WriteConfig(const _CONFIGDATA& config) const;
    // The profile integer "DebugFlag" (bit 0: the device is never reached), 0 when absent.
    int32_t GetDebugFlag() const;

    // "ColumnData": 8-byte items {16-bit column id, 2 unused bytes, 32-bit
    // width} in display order. Reading replaces order by columns 0 and 1
    // followed by the items' other ids, each once (a repeated id's first
    // item counts; ids above 15 are passed over), and sets each listed
    // column's width in data (indexed by column id); 0, leaving both as
    // they were, when the value is missing, empty or not made of whole items.
    int32_t ReadColumnData(std::vector<uint16_t>& order, std::vector<_COLUMNDATA>& data) const;
    int32_t WriteColumnData(const std::vector<uint16_t>& order,
                            const std::vector<_COLUMNDATA>& data) const;

    // "LastFileName": UTF-16 text with its terminating zero. Reading gives
    // the empty string and 0 when it is missing.
    int32_t ReadLastFileName(std::u16string& name) const;
    int32_t WriteLastFileName(const std::u16string& name) const;

    // The values' bytes. Decoding trusts nothing: a "Config" shorter than
    // 16 bytes, or a "ColumnData" empty or not of whole items, is refused
    // (false) and leaves what it was given; the last file name ends at its
    // terminator or the last whole unit.
    static bool DecodeConfig(const std::vector<uint8_t>& bytes, _CONFIGDATA& config);
    static std::vector<uint8_t> EncodeConfig(const _CONFIGDATA& config);
    static bool DecodeColumnData(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& order,
                                 std::vector<_COLUMNDATA>& data);
    static std::vector<uint8_t> EncodeColumnData(const std::vector<uint16_t>& order,
                                                 const std::vector<_COLUMNDATA>& data);
    static std::u16string DecodeLastFileName(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> EncodeLastFileName(const std::u16string& name);

    // A binary value of the profile; false when it is missing, of another
    // type or the key store cannot be read.
    bool GetProfileBinary(const char* name, std::vector<uint8_t>& bytes) const;
    bool WriteProfileBinary(const char* name, const std::vector<uint8_t>& bytes) const;
};

// The user-interface language: HKLM "Software\Kelo Vekar\Brindlecote"
// "VYDLANG" ("eng" 1033, "sch" 2052, "tch" 1028, "kor" 1042, compared
// exactly); 1033 and "eng" when the key, the value or a match is missing.
int32_t GetLanguageId(std::string* code = nullptr);
inline constexpr char kLanguageKey[] = "Software\\Kelo Vekar\\Brindlecote";
inline constexpr char kLanguageValue[] = "VYDLANG";
