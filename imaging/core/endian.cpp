/*
 * Picks a byte converter from the flag, so that convert() calls it without testing the flag again.
 */
#include "imaging/core/endian.h"

EndianConversion::EndianConversion(int little_endian)
    : converter_(little_endian == 1 ? &keep : &reverse) {}

bool EndianConversion::set(int little_endian) {
    bool was_keep = is_keep();
    converter_ = little_endian == 1 ? &keep : &reverse;
    return was_keep;
}

void EndianConversion::keep(void*, int) {}

void EndianConversion::reverse(void* bytes, int n) {
    auto* p = static_cast<unsigned char*>(bytes);
    // Bytes 1 2 3 4 become 4 3 2 1; an odd middle byte stays, and n below 2 changes nothing.
    for (int i = 0; i < n - 1 - i; ++i) {
        unsigned char t = p[i];
        p[i] = p[n - 1 - i];
        p[n - 1 - i] = t;
    }
}
