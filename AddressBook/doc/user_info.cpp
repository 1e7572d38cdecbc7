/*
 * Keeps the editor's settings, column layout, last file name and debug flag as values under one
 * profile key of the current user, and looks up the interface language under a machine-wide key.
 * Reads pass through Query, which sorts the outcome into found, missing or unreadable, and then
 * through a Decode function that checks the bytes; writes run the matching Encode function and
 * then Write. Each Encode and Decode pair shares one byte layout, so the two must change together.
 * Numbers are laid out lowest byte first, whatever the machine's own order.
 */
#include "AddressBook/doc/user_info.h"

#include "platform/registry/registry.h"

namespace {

namespace reg = kv::registry;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Missing and unreadable are kept apart for ReadConfig, which answers the first with defaults and
// the second with failure.
enum class Read { kValue, kMissing, kUnreadable };

// A value of the profile key.
Read Query(const char* name, reg::Value& value) {
    reg::Key key;
    const int32_t opened = reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key);
    if (opened == reg::kFileNotFound)
        return Read::kMissing;
    if (opened != 0)
        return Read::kUnreadable;
    const int32_t queried = key.query(name, value);
    if (queried == reg::kFileNotFound)
        return Read::kMissing;
    return queried == 0 ? Read::kValue : Read::kUnreadable;
}

bool Write(const char* name, const reg::Value& value) {
    reg::Key key;
    // Creating rather than opening the key lets the first write succeed in a profile that has none
    // yet.
    return reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) == 0 &&
           key.set(name, value) == 0;
}

} // namespace

bool CUserInfo::GetProfileBinary(const char* name, std::vector<uint8_t>& bytes) const {
    reg::Value value;
    // A value of another type is treated like one that is not there.
    if (Query(name, value) != Read::kValue || value.kind() != reg::ValueType::binary)
        return false;
    bytes = std::move(value.bytes);
    return true;
}

bool CUserInfo::WriteProfileBinary(const char* name, const std::vector<uint8_t>& bytes) const {
    return Write(name, reg::Value::binary(bytes));
}

bool CUserInfo::DecodeConfig(const std::vector<uint8_t>& bytes, _CONFIGDATA& config) {
    // The value is always written whole: a shorter one is not ours.
    if (bytes.size() < 16)
        return false;
    // Bytes past the sixteenth are ignored, so a longer value still gives its first four numbers.
    const uint8_t* p = bytes.data();
    config.m_nRetrieveDevice = int32_t(Get32(p));
    config.m_nSearchMode = int32_t(Get32(p + 4));
    config.m_nSpeedDial = int32_t(Get32(p + 8));
    config.m_nFlags = int32_t(Get32(p + 12));
    return true;
}

std::vector<uint8_t> CUserInfo::EncodeConfig(const _CONFIGDATA& config) {
    std::vector<uint8_t> bytes;
    // The order here fixes the offsets 0, 4, 8 and 12 that DecodeConfig reads.
    for (int32_t v :
         {config.m_nRetrieveDevice, config.m_nSearchMode, config.m_nSpeedDial, config.m_nFlags})
        Put32(bytes, uint32_t(v));
    return bytes;
}

bool CUserInfo::DecodeColumnData(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& order,
                                 std::vector<_COLUMNDATA>& data) {
    // Returns before order or data is touched, so the caller keeps its layout when the value is
    // refused.
    if (bytes.empty() || bytes.size() % 8 != 0)
        return false;
    // Rows are made through the Type column: a value without it, or without
    // the group mark beside it, would show an empty list over a full book.
    // The two come first, and every column once, its first item counting.
    order.assign({kTypeColumn, kGroupColumn});
    bool seen[kLastColumnId + 1] = {};
    for (size_t at = 0; at < bytes.size(); at += 8) {
        // The id is the first two bytes of the item; the next two are not looked at, and the width
        // starts at the fifth.
        const uint16_t id = uint16_t(bytes[at] | bytes[at + 1] << 8);
        if (id > kLastColumnId || seen[id])
            continue;
        seen[id] = true;
        // These two already stand in front, so they are not added again, but their stored widths
        // still count below. Items 3, 1, 0 therefore give the order 0, 1, 3.
        if (id != kTypeColumn && id != kGroupColumn)
            order.push_back(id);
        if (id < data.size())
            data[id].m_nWidth = int32_t(Get32(&bytes[at + 4]));
    }
    return true;
}

std::vector<uint8_t> CUserInfo::EncodeColumnData(const std::vector<uint16_t>& order,
                                                 const std::vector<_COLUMNDATA>& data) {
    std::vector<uint8_t> bytes;
    for (uint16_t id : order) {
        bytes.push_back(uint8_t(id));
        bytes.push_back(uint8_t(id >> 8));
        bytes.push_back(0);
        bytes.push_back(0);
        // A column without an entry in data is written with width 0.
        Put32(bytes, uint32_t(id < data.size() ? data[id].m_nWidth : 0));
    }
    return bytes;
}

std::u16string CUserInfo::DecodeLastFileName(const std::vector<uint8_t>& bytes) {
    std::u16string name;
    // Steps by whole pairs, so an odd last byte is left out and an empty value gives an empty
    // name.
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    return name;
}

std::vector<uint8_t> CUserInfo::EncodeLastFileName(const std::u16string& name) {
    std::vector<uint8_t> bytes;
    // Two bytes for each unit and two for the terminator.
    bytes.reserve(2 * name.size() + 2);
    for (char16_t unit : name) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

int32_t CUserInfo::ReadConfig(_CONFIGDATA& config) const {
    reg::Value value;
    // Calls Query directly because GetProfileBinary would report a missing value and an unreadable
    // store alike.
    const Read read = Query(kConfig, value);
    if (read == Read::kUnreadable)
        return 0;
    _CONFIGDATA stored;
    if (read == Read::kMissing || value.kind() != reg::ValueType::binary ||
        !DecodeConfig(value.bytes, stored))
        stored = _CONFIGDATA();
    config = stored;
    return 1;
}

int32_t CUserInfo::WriteConfig(const _CONFIGDATA& config) const {
    return WriteProfileBinary(kConfig, EncodeConfig(config)) ? 1 : 0;
}

int32_t CUserInfo::GetDebugFlag() const {
    reg::Value value;
    if (Query(kDebugFlag, value) != Read::kValue)
        return 0;
    // A value that yields no integer counts as 0, the same as no value.
    return int32_t(value.as_dword().value_or(0));
}

int32_t CUserInfo::ReadColumnData(std::vector<uint16_t>& order,
                                  std::vector<_COLUMNDATA>& data) const {
    std::vector<uint8_t> bytes;
    return GetProfileBinary(kColumnData, bytes) && DecodeColumnData(bytes, order, data) ? 1 : 0;
}

int32_t CUserInfo::WriteColumnData(const std::vector<uint16_t>& order,
                                   const std::vector<_COLUMNDATA>& data) const {
    return WriteProfileBinary(kColumnData, EncodeColumnData(order, data)) ? 1 : 0;
}

int32_t CUserInfo::ReadLastFileName(std::u16string& name) const {
    // Cleared first, so a failed read leaves an empty name and not the caller's old text.
    name.clear();
    std::vector<uint8_t> bytes;
    if (!GetProfileBinary(kLastFileName, bytes))
        return 0;
    name = DecodeLastFileName(bytes);
    return 1;
}

int32_t CUserInfo::WriteLastFileName(const std::u16string& name) const {
    return WriteProfileBinary(kLastFileName, EncodeLastFileName(name)) ? 1 : 0;
}

int32_t GetLanguageId(std::string* code) {
    struct Language {
        const char* code;
        int32_t id;
    };
    static constexpr Language kLanguages[] = {
        {"eng", 1033}, {"sch", 2052}, {"tch", 1028}, {"kor", 1042}};
    // English is the answer unless a stored code matches: a missing key, a missing value or an
    // unknown text all leave this row in place.
    Language found = kLanguages[0];
    reg::Key key;
    if (reg::open_key(reg::Hive::local_machine, kLanguageKey, key) == 0) {
        // Three characters at most: a longer text is no language code.
        if (const auto text = key.query_string(kLanguageValue); text && text->size() <= 3)
            for (const Language& l : kLanguages)
                if (*text == l.code)
                    found = l;
    }
    if (code)
        *code = found.code;
    return found.id;
}
