// Record kinds of the editor's books: one bit per kind, OR-ed into masks.
#pragma once

#include <cstdint>

using AdrKind = uint16_t;

namespace adr {

inline constexpr AdrKind kFax = 0x0001;
inline constexpr AdrKind kEmail = 0x0002;
inline constexpr AdrKind kServer = 0x0004;
inline constexpr AdrKind kPcFax = 0x0008;
inline constexpr AdrKind kSubComm = 0x0010;
inline constexpr AdrKind kFaxGroup = 0x0100;
inline constexpr AdrKind kEmailGroup = 0x0200;
inline constexpr AdrKind kPcFaxGroup = 0x0800;

inline constexpr AdrKind kPrinterBook = 0x0317;
inline constexpr AdrKind kPcFaxBook = 0x0808;
inline constexpr AdrKind kEverything = 0xFFFF;

// Highest id of each kind; every kind starts at 1.
inline constexpr uint16_t kMaxFaxId = 200;
inline constexpr uint16_t kMaxEmailId = 100;
inline constexpr uint16_t kMaxServerId = 32;
inline constexpr uint16_t kMaxPcFaxId = 500;
inline constexpr uint16_t kMaxFaxGroupId = 6;
inline constexpr uint16_t kMaxEmailGroupId = 10;
inline constexpr uint16_t kMaxPcFaxGroupId = 500;

// Members a group holds at most.
inline constexpr uint16_t kFaxGroupLimit = 200;
inline constexpr uint16_t kEmailGroupLimit = 10;
inline constexpr uint16_t kPcFaxGroupLimit = 30;

// The integer the data classes throw for a bad argument.
inline constexpr int kBadArgument = 2;

// Highest id of a record kind; 0 for codes that name no record kind.
constexpr uint16_t MaxIdOfKind(AdrKind kind) {
    switch (kind) {
    case kFax:
        return kMaxFaxId;
    case kEmail:
        return kMaxEmailId;
    case kServer:
        return kMaxServerId;
    case kPcFax:
        return kMaxPcFaxId;
    case kFaxGroup:
        return kMaxFaxGroupId;
    case kEmailGroup:
        return kMaxEmailGroupId;
    case kPcFaxGroup:
        return kMaxPcFaxGroupId;
    default:
        return 0;
    }
}

} // namespace adr
