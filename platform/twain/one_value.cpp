/*
 * Packs an item type and a value into a fresh global-memory block and unpacks them again; the
 * caller owns the handle it receives.
 */
#include "platform/twain/one_value.h"

#include <cstring>

namespace kv::twain {

HGLOBAL MakeOneValue(TW_UINT16 itemType, TW_UINT32 item) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (h == nullptr)
        return nullptr;
    auto* p = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    p->ItemType = itemType;
    p->Item = item;
    GlobalUnlock(h);
    return h;
}

bool ReadOneValue(HGLOBAL container, TW_UINT16* itemType, TW_UINT32* item) {
    // GlobalSize answers 0 for a dead handle, so this test refuses those too.
    if (GlobalSize(container) < sizeof(TW_ONEVALUE))
        return false;
    auto* p = static_cast<const TW_ONEVALUE*>(GlobalLock(container));
    if (p == nullptr)
        return false;
    *itemType = p->ItemType;
    *item = p->Item;
    GlobalUnlock(container);
    return true;
}

} // namespace kv::twain
