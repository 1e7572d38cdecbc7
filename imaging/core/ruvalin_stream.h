// Codec streams: the record of entry points through which the procedural
// codecs (JPEG, JBIG, GIF, LZW, CALS) read and write bytes, shaped after the
// standard library's stream calls. A stream holds no buffer and never owns
// its storage: every call goes straight to the storage, so the storage's
// position is the stream's position. Entries report failure by their result
// only (-1, 0 or a short count); nothing reaches the status channel.
#pragma once

#include <cstdint>

class InputStorage;
class OutputStorage;

struct RuvalinStream {
    void* handle; // the storage
    // Whole items read; 0 for a size or count of 0 or below.
    int (*read)(void* buf, int size, int count, void* handle);
    // count when every byte was taken, else 0.
    int (*write)(const void* buf, int size, int count, void* handle);
    int (*getc)(void* handle);        // 0..255 or -1
    int (*putc)(int c, void* handle); // the storage's put
    // 16- and 32-bit values in the stream's byte order: the value, or -1
    // when not all bytes were moved.
    int (*read16)(void* handle);
    int (*write16)(int value, void* handle);
    int (*read32)(void* handle);
    int (*write32)(int value, void* handle);
    // whence 0 from the start, 1 from here, 2 from the end: 0 when the move
    // was made in full, else -1.
    int (*seek)(void* handle, int offset, int whence);
    int (*tell)(void* handle);
    // Releases the record; the storage stays open.
    int (*free)(RuvalinStream* stream);
    // 1 least significant byte first, 0 most significant first; returns the
    // order in effect before (the new one on the first call).
    int (*set_byte_order)(RuvalinStream* stream, int little_endian);
    int (*reserved13)(RuvalinStream* stream);
    int (*get_byte_order)(RuvalinStream* stream);
    int (*reserved15)(RuvalinStream* stream);
    int (*reserved16)(RuvalinStream* stream);
    int (*reserved17)(RuvalinStream* stream);
};

// A stream over an output storage (encoders), most significant byte first.
// Null storage: null without a report; no memory: -1 and null.
RuvalinStream* rstCreateStreamByRuvalinOutputStorage(OutputStorage* storage);
// A stream over an input storage (decoders).
RuvalinStream* rstCreateStreamByRuvalinInputStorage(InputStorage* storage);
