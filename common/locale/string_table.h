// A program's own numbered strings (the string table of its resources).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct StringTableEntry {
    uint32_t id;
    const char* text;
};

// Sorted by id.
using StringTable = std::span<const StringTableEntry>;

// The text of id, or nullptr when the table has none.
const char* StringTableFind(StringTable table, uint32_t id);

// LoadStringA: copies the text of id into buffer, cut to size - 1 characters,
// and returns the number of characters copied; 0 (and an empty buffer) when
// the table has no such string.
int StringTableLoad(StringTable table, uint32_t id, char* buffer, int size);
