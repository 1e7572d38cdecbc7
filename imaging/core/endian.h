// Byte order of multi-byte values in a storage. A flag of 1 means least
// significant byte first; the library runs on little-endian machines, so
// big-endian values are reversed.
#pragma once

class EndianConversion {
public:
    using Converter = void (*)(void* bytes, int n);

    explicit EndianConversion(int little_endian);

    // Chooses the converter again; true when the previous one was keep.
    bool set(int little_endian);
    bool is_keep() const { return converter_ == &keep; }
    void convert(void* bytes, int n) const { converter_(bytes, n); }

    static void keep(void* bytes, int n);
    static void reverse(void* bytes, int n);

private:
    Converter converter_;
};
