// The device's packet forms as the emulator reads and writes them, written
// from the device's tables on their own (nothing shared with the library but
// the scrambling mask), so that the emulator checks the library's packets
// instead of repeating its code.
//
// Numbers are big-endian; texts UTF-8 in zero-filled fields of fixed width
// that hold the text and its terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/device_store.h"

namespace kv::device {

inline uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Block kinds, by their number in the block header.
enum Kind : uint8_t {
    kEMail = 0,
    kEMailGroup = 1,
    kServer = 2,
    kFax = 3,
    kFaxGroup = 4,
    kSubject = 5,
    kBody = 6,
    kPassword = 7,
};
// The book's list (and the capacity's key) of kinds 0 to 4; subject, body.
const char* ListName(uint8_t kind);

enum class FieldType { number, byte, reserved, text, count };

struct Field {
    const char* name; // the JSON key of the book's item
    FieldType type;
    size_t offset;
    size_t width; // bytes of the field
    size_t most;  // texts: the most bytes with the terminating zero
};

// One item of a data block: fixed fields, and for groups 2 bytes per member
// behind them.
struct ItemForm {
    uint8_t kind;
    size_t size; // without members
    std::vector<Field> fields;
    uint16_t max_members; // 0: not a group
};

const ItemForm& FormOf(uint8_t kind);

// Bytes of item (a JSON object of the book) in its block form.
std::vector<uint8_t> EncodeItem(const ItemForm& form, const Json& item);

// An item read back from p (avail bytes) into a JSON object: false with a
// reason when it breaks the form (past the end, reserved bytes set, text
// without its zero, bytes after the zero, invalid UTF-8, members over the
// limit). *used receives its size.
bool DecodeItem(const ItemForm& form, const uint8_t* p, size_t avail, Json& item, size_t* used,
                std::string* why);

// Whether text fits a field of most bytes, as valid UTF-8.
bool TextFits(const std::string& text, size_t most);
bool ValidUtf8(const uint8_t* p, size_t n);

// A book item as the seed gives it, checked against its form: numbers in
// range, texts that fit, members within the limit. False with a reason.
bool CheckSeedItem(const ItemForm& form, const Json& item, uint16_t capacity, std::string* why);

} // namespace kv::device
