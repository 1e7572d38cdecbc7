// The pki layer's growable byte buffer: encoded names, serial numbers,
// digests and messages. Callers read data and length directly.
#pragma once

#include <cstdint>

namespace pki {

class Binary {
public:
    Binary();
    Binary(const Binary& other);
    Binary& operator=(const Binary& other);
    ~Binary();

    // Nothing for null bytes or a count of 0 or less.
    void append(const uint8_t* bytes, int32_t count);
    void assign(const uint8_t* bytes, int32_t count);
    // Exactly count bytes of storage when it must grow; added bytes are not
    // cleared. A negative count gives length 0.
    void resize(int32_t count);

    uint8_t* data;
    int32_t capacity;
    int32_t length;

private:
    void grow(int32_t capacity, bool keep);
};

} // namespace pki
