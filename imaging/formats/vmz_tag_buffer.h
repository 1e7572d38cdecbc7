// The tagged elements every structure of a Vmz file is written with: tags
// of the context and private classes, lengths, and integers of one to four
// bytes, all most significant byte first (except LE32). Without a buffer the
// encoder only counts, which is how each element's length is learnt before
// the element is written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

struct VmzName {
    int id;
    int kind;
    std::string_view text;
};

class VmzTagBuffer {
public:
    // Writes into `buffer` (at most `capacity` bytes), or only counts.
    explicit VmzTagBuffer(uint8_t* buffer = nullptr, int capacity = 0)
        : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

    // Bytes written (or counted); true once a write did not fit the buffer.
    int count() const { return count_; }
    bool overflow() const { return overflow_; }
    const uint8_t* data() const { return buffer_; }

    void byte(uint8_t b);
    void bytes(const void* data, int length);

    void tag(int n, bool private_class = false); // T(n), Tp(n)
    void length(uint32_t x);                     // L(x)
    void ibody(int32_t v);                       // I(v)
    void le32(uint32_t v);

    void int_(uint8_t b, int32_t v) { byte(b), ibody(v); }
    void hdr(uint8_t b, uint32_t x) { byte(b), length(x); }
    void cint(int n, int32_t v) { tag(n), ibody(v); }
    void xint(int n, int32_t v);
    void pair(int n, int32_t a, int32_t c);
    void thdr(int n, uint32_t x) { tag(n), length(x); }
    void str(int n, std::string_view s);
    void ref(int n, int32_t a, int32_t c);
    void name(const VmzName& name);
    void attrs(std::initializer_list<VmzName> names);
    // RECORD(kind, type, content): `content` writes the content into the
    // buffer it is given (once to count it, once to write it).
    template <class Content> void record(int kind, int type, Content content) {
        VmzTagBuffer counter;
        counter.int_(0x80, kind);
        counter.int_(0x62, type);
        content(counter);
        hdr(0x62, uint32_t(counter.count()));
        int_(0x80, kind);
        int_(0x62, type);
        content(*this);
    }
    void record(int kind, int type) {
        record(kind, type, [](VmzTagBuffer&) {});
    }

    static int int_size(int32_t v);     // bytes of I(v)
    static int length_size(uint32_t x); // bytes of L(x)

private:
    uint8_t* buffer_;
    int capacity_;
    int count_ = 0;
    bool overflow_ = false;
};
