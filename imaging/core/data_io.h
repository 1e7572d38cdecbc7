// Byte-order decorators: multi-byte values read and written in the byte
// order of the storage (flag 1 little-endian, anything else big-endian).
// Plain read/write pass bytes through unchanged.
#pragma once

#include "imaging/core/endian.h"
#include "imaging/core/stream_decorator.h"

template <class Interface, class Base = StreamDecorator<Interface>>
class BasicDataInput : public Base, public EndianConversion {
public:
    BasicDataInput(Interface* link, int little_endian)
        : Base(link), EndianConversion(little_endian) {}

    // Reads n bytes and turns them into host order; true when all n arrived.
    bool read_values(void* p, int n) {
        int got = this->link()->read(p, n);
        convert(p, n);
        return got == n;
    }
    // True when the previous order was little-endian.
    bool set_byte_order(int little_endian) { return set(little_endian); }
};

using DataInput = BasicDataInput<InputStorage>;
using DataInputStream = BasicDataInput<InputStream>;

template <class Interface, class Base = StreamDecorator<Interface>>
class BasicDataOutput : public Base, public EndianConversion {
public:
    BasicDataOutput(Interface* link, int little_endian)
        : Base(link), EndianConversion(little_endian) {}

    // Converts the caller's n bytes in place (they hold the storage's order
    // afterwards) and writes them; true when all n were written.
    bool write_values(void* p, int n) {
        if (n <= 0) {
            return true;
        }
        convert(p, n);
        return this->link()->write(p, n) == n;
    }
    bool set_byte_order(int little_endian) { return set(little_endian); }
};

using DataOutput = BasicDataOutput<OutputStorage>;
