/*
 * Finds strings by binary search, which needs the table sorted by id, and copies them into the
 * caller's buffer.
 */
#include "common/locale/string_table.h"

#include <algorithm>
#include <cstring>

const char* StringTableFind(StringTable table, uint32_t id) {
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const StringTableEntry& e, uint32_t v) { return e.id < v; });
    return it != table.end() && it->id == id ? it->text : nullptr;
}

int StringTableLoad(StringTable table, uint32_t id, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    const char* text = StringTableFind(table, id);
    size_t n = text ? strlen(text) : 0;
    // With size 4, "Hello" is cut to "Hel" and the fourth byte holds the terminator.
    if (n > size_t(size - 1))
        n = size_t(size - 1);
    if (n)
        memcpy(buffer, text, n);
    buffer[n] = 0;
    return int(n);
}
