/*
 * Encodes tagged elements by building the larger forms on byte and bytes, which advance count_
 * with or without a buffer. A length precedes its content, so it is worked out from int_size or
 * the text's size, or taken from a counting pass. After an overflow count_ still gives the size
 * needed.
 */
#include "imaging/formats/vmz_tag_buffer.h"

#include <cstring>

void VmzTagBuffer::byte(uint8_t b) {
    if (buffer_) {
        if (count_ < capacity_) {
            buffer_[count_] = b;
        } else {
            overflow_ = true;
        }
    }
    ++count_;
}

void VmzTagBuffer::bytes(const void* data, int length) {
    if (length <= 0) {
        return;
    }
    if (buffer_) {
        if (count_ + length <= capacity_) {
            std::memcpy(buffer_ + count_, data, size_t(length));
        } else {
            // Nothing is copied in part; count_ then passes capacity_, so later writes are refused
            // too.
            overflow_ = true;
        }
    }
    count_ += length;
}

void VmzTagBuffer::tag(int n, bool private_class) {
    const uint8_t base = private_class ? 0xC0 : 0x80;
    if (n <= 30) {
        byte(uint8_t(base | n));
        return;
    }
    // Numbers above 30 follow in groups of seven bits, high group first: 51 gives 9F 33, 200 gives
    // 9F 81 48.
    byte(uint8_t(base | 0x1F));
    if (n >= 128) {
        byte(uint8_t(0x80 | ((n >> 7) & 0x7F)));
    }
    byte(uint8_t(n & 0x7F));
}

int VmzTagBuffer::length_size(uint32_t x) {
    if (x < 128) {
        return 1;
    }
    // The largest value of each width moves up a size: 254 is 81 FE, but 255 is 82 00 FF.
    if (x < 255) {
        return 2;
    }
    if (x < 65535) {
        return 3;
    }
    if (x < 16777215) {
        return 4;
    }
    return 5;
}

void VmzTagBuffer::length(uint32_t x) {
    const int n = length_size(x);
    if (n == 1) {
        byte(uint8_t(x));
        return;
    }
    byte(uint8_t(0x80 + n - 1));
    for (int i = n - 2; i >= 0; --i) {
        byte(uint8_t(x >> (8 * i)));
    }
}

int VmzTagBuffer::int_size(int32_t v) {
    // Widened first, since negating the lowest int32_t would overflow. The magnitude decides, so
    // -128 takes two bytes, as 128 does.
    const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
    if (a < 128) {
        return 1;
    }
    if (a < 32768) {
        return 2;
    }
    if (a < 8388608) {
        return 3;
    }
    return 4;
}

void VmzTagBuffer::ibody(int32_t v) {
    const int k = int_size(v);
    byte(uint8_t(k));
    const uint32_t u = uint32_t(v);
    for (int i = k - 1; i >= 0; --i) {
        byte(uint8_t(u >> (8 * i)));
    }
}

void VmzTagBuffer::le32(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        byte(uint8_t(v >> (8 * i)));
    }
}

void VmzTagBuffer::xint(int n, int32_t v) {
    tag(n);
    length(uint32_t(1 + int_size(v)));
    ibody(v);
}

void VmzTagBuffer::pair(int n, int32_t a, int32_t c) {
    tag(n);
    length(uint32_t(2 + int_size(a) + int_size(c)));
    ibody(a);
    ibody(c);
}

void VmzTagBuffer::str(int n, std::string_view s) {
    tag(n);
    length(uint32_t(s.size() + 1));
    bytes(s.data(), int(s.size()));
    byte(0);
}

void VmzTagBuffer::ref(int n, int32_t a, int32_t c) {
    tag(n, true);
    // Each 2 covers an inner tag byte and the size byte that ibody puts before the value.
    length(uint32_t(2 + int_size(a) + 2 + int_size(c)));
    int_(0x81, a);
    int_(0x82, c);
}

void VmzTagBuffer::name(const VmzName& name) {
    // Counts the closing zero, so a text of 4 bytes gives 5.
    const int32_t n = int32_t(name.text.size() + 1);
    ibody(name.id);
    ibody(name.kind);
    ibody(-1);
    ibody(n);
    length(uint32_t(n));
    bytes(name.text.data(), int(name.text.size()));
    byte(0);
}

void VmzTagBuffer::attrs(std::initializer_list<VmzName> names) {
    VmzTagBuffer counter;
    for (const VmzName& n : names) {
        counter.name(n);
    }
    thdr(51, uint32_t(counter.count()));
    for (const VmzName& n : names) {
        name(n);
    }
}
