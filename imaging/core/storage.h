// Byte streams and storages: the interfaces every file, memory and decorator
// storage of the imaging library implements.
//
// A stream reads or writes bytes in sequence; a storage adds a position, a
// size and random access. Positions, sizes, counts and distances are signed
// 32-bit: a file beyond 2 GiB is a failure, never a wrapped value. `get` and
// `put` answer 0..255, or -1 at the end of data or on failure; `read` and
// `write` answer the bytes moved. `move` is clamped to the data and answers
// the distance actually moved (negative when going back).
//
// The optional mix-ins (Ungettable, Unputtable, Namable, Bufferable) are
// separate polymorphic bases that callers find with dynamic_cast.
#pragma once

#include <cstdint>
#include <string>

// Steps back one byte: true when exactly one byte back was reached.
class Ungettable {
public:
    virtual ~Ungettable() = default;
    virtual bool unget() = 0;
};

class Unputtable {
public:
    virtual ~Unputtable() = default;
    virtual bool unput() = 0;
};

// The file name a storage was opened with (empty when none).
class Namable {
public:
    virtual ~Namable() = default;
    virtual std::string name() const = 0;
};

// A storage that buffers by itself. Writers and readers ask for this before
// they put a buffer decorator of their own in front of a storage.
class Bufferable {
public:
    virtual ~Bufferable() = default;
    virtual int buffer_size() const = 0;
    // Returns the buffer size in effect afterwards.
    virtual int set_buffer_size(int n) = 0;
    virtual bool flush() = 0;
};

class InputStream {
public:
    virtual ~InputStream() = default;
    virtual bool fail() const = 0;
    virtual void close() {}
    virtual int get() = 0;
    virtual int read(void* buf, int n) = 0;
    // Advances by up to n bytes (n >= 0); returns the distance advanced.
    virtual int skip(int n) = 0;
};

class MovableInputStream : public InputStream, public Ungettable {
public:
    int skip(int n) override { return move(n); }
    virtual int tell() = 0;
    virtual int move(int n) = 0;
    bool unget() override { return move(-1) == -1; }
};

class InputStorage : public MovableInputStream {
public:
    virtual int size() = 0;
    virtual bool to_begin() = 0;
    virtual bool to_end() = 0;
    virtual int seek_from_begin(int n);
    // Positions at size + n (n <= 0); returns the position reached minus the size.
    virtual int seek_from_end(int n);
    virtual bool eof();
};

// An empty base shared by the output side.
class StreamBase {};

class OutputStream : public StreamBase {
public:
    virtual ~OutputStream() = default;
    virtual bool fail() const = 0;
    virtual void close() {}
    // Writes the low 8 bits of c; returns c & 0xFF, or -1.
    virtual int put(int c) = 0;
    virtual int write(const void* buf, int n) = 0;
    // Advances by n bytes (n >= 0); what the gap holds depends on the storage.
    virtual int skip(int n) = 0;
    // True once bytes already accepted could not reach their destination (a
    // buffered storage learns of a full disk only when it writes its buffer
    // out, which a seek may do): callers tell a failed write from a failed
    // positioning by it.
    virtual bool io_failed() const { return false; }
};

class OutputStorage : public OutputStream, public Unputtable {
public:
    virtual int tell() = 0;
    virtual int size() = 0;
    virtual bool to_begin() = 0;
    virtual bool to_end() = 0;
    virtual int move(int n) = 0;
    virtual int seek_from_begin(int n);
    virtual int seek_from_end(int n);
    // A new input storage over this storage's bytes, owned by the caller;
    // null when none can be made.
    virtual InputStorage* create_input_storage() = 0;
    bool unput() override { return move(-1) == -1; }
};

// The most bytes one storage holds, and so the most a node keeps in memory
// for a page or its tables: a node that would need more refuses with -1
// before it allocates anything, however much memory the machine has.
inline constexpr uint64_t RST_STORAGE_LIMIT = uint64_t(INT32_MAX);
inline bool rst_fits_storage(uint64_t bytes) {
    return bytes <= RST_STORAGE_LIMIT;
}

// Clamps a 64-bit position or size to the signed 32-bit range of the
// storages: anything outside [0, INT32_MAX] is -1.
inline int rst_storage_position(int64_t value) {
    return value < 0 || value > INT32_MAX ? -1 : int(value);
}
