// One-value capability containers (TWON_ONEVALUE) in global memory, shared by
// the sources and the tests.
#pragma once

#include "platform/twain/twain.h"

namespace kv::twain {

// A moveable, zero-filled TW_ONEVALUE; null when memory is short.
HGLOBAL MakeOneValue(TW_UINT16 itemType, TW_UINT32 item);

// Reads a TW_ONEVALUE container; false for a handle that cannot be locked or
// is too small.
bool ReadOneValue(HGLOBAL container, TW_UINT16* itemType, TW_UINT32* item);

inline double Fix32ToDouble(TW_FIX32 f) {
    return f.Whole + f.Frac / 65536.0;
}

inline TW_UINT32 Fix32Bits(TW_FIX32 f) {
    return static_cast<TW_UINT32>(static_cast<TW_UINT16>(f.Whole)) |
           (static_cast<TW_UINT32>(f.Frac) << 16);
}

inline TW_FIX32 Fix32FromBits(TW_UINT32 item) {
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(item & 0xffff);
    f.Frac = static_cast<TW_UINT16>(item >> 16);
    return f;
}

} // namespace kv::twain
