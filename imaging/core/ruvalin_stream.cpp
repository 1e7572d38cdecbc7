/*
 * Builds the tables of function pointers through which codecs reach a storage. Each creation
 * function takes a zeroed record with the shared entries from make(), adds those for its direction
 * and puts refusing entries in the opposite ones, so a wrong-way call gets a failure result
 * instead of a null pointer. The byte order is not stored as a field: it is expressed by which 16-
 * and 32-bit functions are installed, and set_order() both installs them and reads the earlier
 * choice back.
 */
#include "imaging/core/ruvalin_stream.h"

#include <cstdlib>

#include "imaging/core/status.h"
#include "imaging/core/storage.h"

namespace {

// The handle must be the same pointer type that was stored, since a cast from void* cannot adjust
// or check it; input entries therefore belong only in records made over an InputStorage.
InputStorage* in(void* handle) {
    return static_cast<InputStorage*>(handle);
}
OutputStorage* out(void* handle) {
    return static_cast<OutputStorage*>(handle);
}

// --- refusing entries ------------------------------------------------------

int no_read(void*, int, int, void*) {
    // Entries that count items refuse with 0; those that return a byte or a value refuse with -1.
    return 0;
}
int no_write(const void*, int, int, void*) {
    return 0;
}
int no_getc(void*) {
    return -1;
}
int no_putc(int, void*) {
    return -1;
}
int no_read_value(void*) {
    return -1;
}
int no_write_value(int, void*) {
    return -1;
}
int answer_0(RuvalinStream*) {
    return 0;
}
int answer_1(RuvalinStream*) {
    return 1;
}

// --- input entries ---------------------------------------------------------

int in_read(void* buf, int size, int count, void* handle) {
    // A positive size is also needed for the division below.
    if (size <= 0 || count <= 0 || !buf) {
        return 0;
    }
    // Never more than a signed 32-bit byte count.
    if (count > INT32_MAX / size) {
        count = INT32_MAX / size;
    }
    int got = in(handle)->read(buf, size * count);
    // A trailing partial item is not counted: 10 bytes at size 4 give 2, though the other 2 bytes
    // have been read too.
    return got > 0 ? got / size : 0;
}

int in_getc(void* handle) {
    return in(handle)->get();
}

template <int N, bool Little> int in_value(void* handle) {
    uint8_t b[N];
    if (in(handle)->read(b, N) != N) {
        return -1;
    }
    uint32_t v = 0;
    for (int i = 0; i < N; ++i) {
        // Bytes 12 34 (hex) give 0x3412 in little order and 0x1234 in big. Two-byte values are not
        // sign-extended, so FF FF gives 65535, not -1.
        v |= uint32_t(b[Little ? i : N - 1 - i]) << (8 * i);
    }
    return int(v);
}

template <class S> int seek_storage(S* s, int offset, int whence) {
    int got;
    switch (whence) {
    case 0:
        got = s->seek_from_begin(offset);
        break;
    case 1:
        got = s->move(offset);
        break;
    case 2:
        got = s->seek_from_end(offset);
        break;
    default:
        return -1;
    }
    // Success means the storage answered with exactly the offset asked for; any other number
    // counts as a failed move.
    return got == offset ? 0 : -1;
}

int in_seek(void* handle, int offset, int whence) {
    return seek_storage(in(handle), offset, whence);
}
int in_tell(void* handle) {
    return in(handle)->tell();
}

// --- output entries --------------------------------------------------------

int out_write(const void* buf, int size, int count, void* handle) {
    if (size <= 0 || count <= 0 || !buf) {
        return 0;
    }
    // Unlike in_read(), which shortens the request, this refuses it whole, because the result can
    // only be the full count or 0.
    if (count > INT32_MAX / size) {
        return 0; // more than a storage can take
    }
    int n = size * count;
    return out(handle)->write(buf, n) == n ? count : 0;
}

int out_putc(int c, void* handle) {
    return out(handle)->put(c);
}

template <int N, bool Little> int out_value(int value, void* handle) {
    uint8_t b[N];
    uint32_t v = uint32_t(value);
    for (int i = 0; i < N; ++i) {
        // Only the low N bytes go out: with N = 2, 0x12345 is written as 0x2345, yet the result is
        // the value as passed.
        b[Little ? i : N - 1 - i] = uint8_t(v >> (8 * i));
    }
    return out(handle)->write(b, N) == N ? value : -1;
}

int out_seek(void* handle, int offset, int whence) {
    return seek_storage(out(handle), offset, whence);
}
int out_tell(void* handle) {
    return out(handle)->tell();
}

// --- shared entries --------------------------------------------------------

int free_stream(RuvalinStream* stream) {
    // The record came from calloc in make(), so it is released with free; the handle is not
    // touched.
    std::free(stream);
    return 1;
}

bool is_little(const RuvalinStream* s) {
    // Tests both directions because one of the two is a refusing entry, which matches neither
    // order. New 16-bit functions installed in set_order() have to be recognised here too.
    return s->read16 == in_value<2, true> || s->write16 == out_value<2, true>;
}

int set_order(RuvalinStream* s, int little_endian, bool input) {
    bool first = s->read16 == nullptr;
    // Must be worked out before the entries are replaced, as they are the only record of the old
    // order. A null read16 marks the first call.
    int before = first ? (little_endian == 1 ? 1 : 0) : (is_little(s) ? 1 : 0);
    // Only 1 selects little order; any other value gives big.
    bool little = little_endian == 1;
    if (input) {
        s->read16 = little ? in_value<2, true> : in_value<2, false>;
        s->read32 = little ? in_value<4, true> : in_value<4, false>;
        s->write16 = no_write_value;
        s->write32 = no_write_value;
    } else {
        s->read16 = no_read_value;
        s->read32 = no_read_value;
        s->write16 = little ? out_value<2, true> : out_value<2, false>;
        s->write32 = little ? out_value<4, true> : out_value<4, false>;
    }
    return before;
}

// The entry's signature has no room for the direction, so one wrapper per direction supplies it.
int set_order_in(RuvalinStream* s, int little_endian) {
    return set_order(s, little_endian, true);
}
int set_order_out(RuvalinStream* s, int little_endian) {
    return set_order(s, little_endian, false);
}
int get_order(RuvalinStream* s) {
    return is_little(s) ? 1 : 0;
}

RuvalinStream* make(void* handle, const char* where) {
    // Zeroing matters: set_order() recognises its first call by the null read16.
    auto* s = static_cast<RuvalinStream*>(std::calloc(1, sizeof(RuvalinStream)));
    if (!s) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    s->handle = handle;
    s->free = free_stream;
    s->reserved13 = answer_0;
    s->get_byte_order = get_order;
    s->reserved15 = answer_0;
    s->reserved16 = answer_1;
    s->reserved17 = answer_0;
    return s;
}

} // namespace

RuvalinStream* rstCreateStreamByRuvalinOutputStorage(OutputStorage* storage) {
    if (!storage) {
        return nullptr;
    }
    RuvalinStream* s = make(storage, "rstCreateStreamByRuvalinOutputStorage()");
    if (!s) {
        return nullptr;
    }
    s->read = no_read;
    s->write = out_write;
    s->getc = no_getc;
    s->putc = out_putc;
    s->seek = out_seek;
    s->tell = out_tell;
    s->set_byte_order = set_order_out;
    // Installs the 16- and 32-bit entries, which are still null up to this point.
    s->set_byte_order(s, 0);
    return s;
}

RuvalinStream* rstCreateStreamByRuvalinInputStorage(InputStorage* storage) {
    if (!storage) {
        return nullptr;
    }
    RuvalinStream* s = make(storage, "rstCreateStreamByRuvalinInputStorage()");
    if (!s) {
        return nullptr;
    }
    s->read = in_read;
    s->write = no_write;
    s->getc = in_getc;
    s->putc = no_putc;
    s->seek = in_seek;
    s->tell = in_tell;
    s->set_byte_order = set_order_in;
    // Big order is the starting state here as well; a decoder for little-endian data has to call
    // set_byte_order with 1 before reading values.
    s->set_byte_order(s, 0);
    return s;
}
