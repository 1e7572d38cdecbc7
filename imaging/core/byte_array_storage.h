// Storages over a caller's byte array. The input side reads the array (or an
// owned copy of it); the output side writes into a fixed array and never
// grows or frees it.
#pragma once

#include <cstdint>

#include "imaging/core/storage.h"

// A block of bytes to copy from.
struct RstBufferDescription {
    const void* data = nullptr;
    int length = 0;
};

class ByteArrayInputStorage : public InputStorage {
public:
    // Over the caller's bytes, not copied.
    ByteArrayInputStorage(const void* bytes, int length);
    ByteArrayInputStorage(const void* begin, const void* end);
    // Over an owned copy of the described bytes. When the copy cannot be
    // allocated the storage is empty and fails.
    explicit ByteArrayInputStorage(const RstBufferDescription& source);
    ~ByteArrayInputStorage() override;
    ByteArrayInputStorage(const ByteArrayInputStorage&) = delete;
    ByteArrayInputStorage& operator=(const ByteArrayInputStorage&) = delete;

    bool fail() const override { return cursor_ == nullptr; }
    void close() override;
    int get() override;
    int read(void* buf, int n) override;
    int skip(int n) override;
    int tell() override { return int(cursor_ - begin_); }
    int move(int n) override;
    int size() override { return int(end_ - begin_); }
    bool to_begin() override;
    bool to_end() override;
    int seek_from_begin(int n) override;
    int seek_from_end(int n) override;

    // The first byte of the data; null once closed.
    const uint8_t* data() const { return begin_; }

private:
    const uint8_t* cursor_ = nullptr;
    const uint8_t* begin_ = nullptr;
    const uint8_t* end_ = nullptr;
    struct {
        uint8_t* buffer = nullptr;
        int length = 0;
        bool owns = false;
    } owned_;
};

// The creation record kept by readers that make their own byte-array storage.
struct ByteArrayInputStorageArg {
    const void* bytes = nullptr;
    int length = 0;
    const RstBufferDescription* copy_source = nullptr;

    // A new storage (a copy when copy_source is set), or null.
    ByteArrayInputStorage* create() const;
};

class ByteArrayOutputStorage : public OutputStorage {
public:
    ByteArrayOutputStorage(void* bytes, int capacity);

    bool fail() const override { return cursor_ == nullptr; }
    void close() override;
    int put(int c) override;
    int write(const void* buf, int n) override;
    // Skipped bytes keep whatever the array held.
    int skip(int n) override;
    int tell() override { return int(cursor_ - begin_); }
    int size() override { return int(written_end_ - begin_); }
    bool to_begin() override;
    bool to_end() override;
    int move(int n) override;
    int seek_from_begin(int n) override;
    int seek_from_end(int n) override;
    // Over the whole array, not only the written part.
    InputStorage* create_input_storage() override;

private:
    uint8_t* cursor_ = nullptr;
    uint8_t* begin_ = nullptr;
    uint8_t* capacity_end_ = nullptr;
    uint8_t* written_end_ = nullptr;
};
